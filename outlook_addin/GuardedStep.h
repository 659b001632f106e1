#pragma once

#include <QString>

#include <exception>
#include <functional>

// One step of an Outlook handler that runs with its errors caught: a failure
// becomes one log line of the step's checkpoint label, the error text, ", "
// and the error number, and the handler goes on with its next step.
namespace GuardedStep {

struct Failure
{
    int number = 0;
    QString description;
};

// The number and text of any error the add-in may meet.
Failure describe(std::exception_ptr error);

// The log line for a failed step.
QString line(const QString &label, const Failure &failure);

// Runs `step`; on an error writes `line(label, ...)` through `log` and returns false.
bool run(const QString &label, const std::function<void()> &step, const std::function<void(const QString &)> &log);

} // namespace GuardedStep
