// The pieces of the object model the add-in and the host rely on.
#include "ComEvent.h"
#include "HostRecipients.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

TEST(ComEvent, SinksComeAndGoSafelyEvenWhileTheEventRuns)
{
    // One event, three sinks connected in order: first, second and throwing.
    auto event = std::make_unique<ComEvent<int &>>();
    int calls = 0;
    ComEvent<int &>::Connection second;
    // The first handler disconnects the second during the raise: it is skipped.
    auto first = event->connect([&](int &value) {
        ++calls;
        value += 1;
        second.disconnect();
    });
    second = event->connect([&](int &) { ++calls; });
    auto throwing = event->connect([](int &) { throw std::runtime_error("sink failed"); });
    int value = 0;
    // Trace: first runs (calls 1, value 1) and disconnects second, so second is skipped; throwing
    // throws, and raise returns false.
    EXPECT_FALSE(event->raise(value)) << "a failing sink is reported, the others ran";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value, 1);
    // first and throwing remain connected; second is gone.
    EXPECT_EQ(event->sinkCount(), 2);
    throwing.disconnect();
    // Now only first runs, so value becomes 2 and raise succeeds.
    EXPECT_TRUE(event->raise(value));
    // The source goes first: the connection outlives it harmlessly.
    event.reset();
    EXPECT_FALSE(first.connected());
    // Calling disconnect on a connection whose event is already destroyed must do no harm.
    first.disconnect();
}

TEST(HostRecipients, ToAndCcLinesBecomeResolvedAddresses)
{
    // Each case is one To or Cc line and the names and addresses it should resolve to: a bare
    // address serves as both, a quoted name keeps its comma, ';' and ',' both split entries, and
    // empty pieces are dropped.
    const struct
    {
        const char *line;
        QStringList names, addresses;
    } cases[] = {
        {"bob@example.test", {"bob@example.test"}, {"bob@example.test"}},
        {"\"Müller, Jürgen\" <j@example.test>; Ann <ann@example.test>",
         {"Müller, Jürgen", "Ann"},
         {"j@example.test", "ann@example.test"}},
        {"a@example.test, b@example.test;;  ", {"a@example.test", "b@example.test"}, {"a@example.test", "b@example.test"}},
        {"李雷 <li@example.test>", {"李雷"}, {"li@example.test"}},
        {"", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        HostRecipients recipients({QString::fromUtf8(c.line)});
        QStringList names, addresses;
        // Recipients are numbered from 1 to Count() inclusive.
        for (int i = 1; i <= recipients.Count(); ++i) {
            names.append(recipients.Item(i)->Name());
            addresses.append(recipients.Item(i)->Address());
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(addresses, c.addresses);
    }
}
