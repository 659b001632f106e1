/*
 * Turns any caught exception into a number and text, and runs handler steps so that a throw
 * becomes one logged line and a false result instead of leaving the handler.
 */
#include "GuardedStep.h"

#include "AppError.h"
#include "ComObject.h"

GuardedStep::Failure GuardedStep::describe(std::exception_ptr error)
{
    try {
        // Rethrowing the stored exception lets the catch clauses sort it by type; anything that is
        // none of the three known kinds gets -1.
        std::rethrow_exception(error);
    } catch (const ComError &com) {
        return {com.number(), com.description()};
    } catch (const AppError &app) {
        return {app.number(), app.description()};
    } catch (const std::exception &other) {
        return {AppError::ObjectRequired, QString::fromLocal8Bit(other.what())};
    } catch (...) {
        return {-1, QStringLiteral("Unknown error")};
    }
}

QString GuardedStep::line(const QString &label, const Failure &failure)
{
    // Example: label "X:01:", text "Boom" and number 5 give "X:01:Boom, 5".
    return label + failure.description + QStringLiteral(", ") + QString::number(failure.number);
}

bool GuardedStep::run(const QString &label, const std::function<void()> &step,
                      const std::function<void(const QString &)> &log)
{
    try {
        step();
        return true;
    } catch (...) {
        const Failure failure = describe(std::current_exception());
        try {
            // A throwing log is swallowed, so run never throws from its catch.
            log(line(label, failure));
        } catch (...) {
        }
        return false;
    }
}
