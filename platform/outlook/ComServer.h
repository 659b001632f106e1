#pragma once

#include "ComObject.h"

#include <cstdint>

// What an in-process server library exports (all four are extern "C"):
//   int32_t DllGetClassObject(const char *progId, ComObject **object)
//       a new object of the class registered under `progId`, owned by the caller
//   int32_t DllCanUnloadNow()      S_OK when none of its objects still lives
//   int32_t DllRegisterServer()    records its classes (and, for an add-in, its add-in key)
//   int32_t DllUnregisterServer()  removes what DllRegisterServer recorded
namespace ComServer {

constexpr int32_t S_OK = 0;
constexpr int32_t S_FALSE = 1;
constexpr int32_t CLASS_E_CLASSNOTAVAILABLE = static_cast<int32_t>(0x80040111u);
constexpr int32_t SELFREG_E_CLASS = static_cast<int32_t>(0x80040201u);

using GetClassObjectFunction = int32_t (*)(const char *, ComObject **);
using PlainFunction = int32_t (*)();

} // namespace ComServer
