/*
 * Exercises `CTimeout` through a running event loop. The tests check that a started timer fires
 * `TimeOut` repeatedly, and that a zero interval fires nothing. They also check that a destroyed
 * timer fires nothing, and that `Reset` or a restart postpones the first tick. A last test checks
 * that `StartTimer` refuses an overflowing interval with an `AppError` while `Reset` does not.
 */
#include "AppError.h"
#include "CTimeout.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each `processEvents` call returns after at most 20 ms, so the clock is checked often and timer
// slots run throughout the window.
void runEventsFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

// One shared window of about 2.6 seconds exercises every rule at once; the
// assertions compare timers with each other, not with the clock.
TEST(CTimeout, RepeatsResetsStopsAndSurvivesOthersDestruction)
{
    QList<QString> order;
    auto watch = [&](CTimeout &timer, const QString &name) {
        QObject::connect(&timer, &CTimeout::TimeOut, [&order, name] { order << name; });
    };

    CTimeout steady, neverStarted, reset, restarted;
    auto destroyed = std::make_unique<CTimeout>();
    for (CTimeout *t : {&steady, &neverStarted, &reset, &restarted, destroyed.get()})
        t->setTimeOutValue(1);
    // Set to zero after the shared loop, so this timer is started with no interval.
    neverStarted.setTimeOutValue(0);
    watch(steady, "steady");
    watch(neverStarted, "zero");
    watch(reset, "reset");
    watch(restarted, "restarted");
    watch(*destroyed, "destroyed");

    steady.StartTimer();
    neverStarted.StartTimer();
    reset.StartTimer();
    destroyed->StartTimer();
    restarted.StartTimer();
    // Stopped at once, so its only run starts at 600 ms.
    restarted.StopTimer();

    // Deleted at 300 ms, before its first tick.
    QTimer::singleShot(300, [&] { destroyed.reset(); });
    QTimer::singleShot(600, [&] {
        reset.Reset();
        restarted.StartTimer();
    });
    runEventsFor(2600);

    EXPECT_GE(order.count("steady"), 2) << "repeats until stopped";
    EXPECT_EQ(order.count("zero"), 0);
    EXPECT_EQ(order.count("destroyed"), 0);
    EXPECT_GE(order.count("reset"), 1);
    EXPECT_GE(order.count("restarted"), 1);
    // `indexOf` finds first occurrences: the steady timer's first tick must come before the
    // postponed first tick of the timer reset at 600 ms.
    EXPECT_LT(order.indexOf("steady"), order.indexOf("reset")) << "Reset postponed the first tick";
    EXPECT_LT(order.indexOf("steady"), order.indexOf("restarted"));

    steady.StopTimer();
    const qsizetype before = order.count("steady");
    runEventsFor(1200);
    EXPECT_EQ(order.count("steady"), before) << "stopped";
}

TEST(CTimeout, IntervalsThatOverflowAreRefused)
{
    CTimeout timer;
    timer.setTimeOutValue(2147484);
    try {
        timer.StartTimer();
        FAIL() << "no overflow raised";
    } catch (const AppError &error) {
        EXPECT_EQ(error.number(), AppError::Overflow);
    }
    // The timer is started with a valid interval before the value is raised, so `Reset` acts on a
    // running timer.
    timer.setTimeOutValue(1);
    timer.StartTimer();
    timer.setTimeOutValue(2147484);
    EXPECT_NO_THROW(timer.Reset()) << "Reset ignores an overflow";
    timer.StopTimer();
}
