#pragma once

#include "MessageBoxService.h"

#include <cstdio>

// Shows no message box, answers OK and prints the text: a message box during
// a benchmark means something went wrong, and the run must not wait for it.
class NoMessageBoxes : public MessageBoxService
{
public:
    Answer show(const QString &text, Buttons, Icon, const QString &) override
    {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return Answer::Ok;
    }
};
