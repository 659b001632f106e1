/*
 * Drives EmailAdressValidator::ValidateEmailAddress, first with a table of addresses and then with
 * addresses carrying special characters. ScriptedMessageBoxes records any question shown and
 * supplies Yes or No answers in order. The strictness argument decides whether such characters
 * fail, pass without a question, or lead to a question.
 */
#include "EmailAdressValidator.h"
#include "ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

using EmailAdressValidator::ValidateEmailAddress;

// In the table, last labels cc and cccc pass while ccccc fails. A bracketed address literal must
// take the whole domain and needs exactly four dotted numbers, each at most 255; leading zeros are
// allowed.
TEST(EmailAdressValidator, TableOfAddresses)
{
    // Addresses without special characters: the strictness does not matter (1 and 2 tried).
    const struct {
        const char *address;
        bool valid;
    } cases[] = {
        {"a@b.cc", true},                 // the shortest
        {"a@b.c", false},                 // five characters
        {"a@b.ccccc", false},             // last label of five
        {"a@b.cccc", true},
        {"Ann.Lee@Example.COM", true},    // checked in lower case
        {"first.last+tag_1@mail-1.sub.example.org", true},
        {"ann@mail_host.com", false},     // underscore after the "@"
        {"ann..lee@example.com", false},
        {".ann@example.com", false},
        {"ann@example.com.", false},
        {"ann.@example.com", false},
        {"ann@.example.com", false},
        {"ann@example.c-m", false},       // hyphen in the last label
        {"a-nn@ex-ample.com", true},
        {"ann@@example.com", false},
        {"ann@bob@example.com", false},
        {"ann!@example.com", false},
        {"ann#x@example.com", false},
        {"ann lee@example.com", false},
        {"\"ann\"@example.com", false},
        {"ann(x)@example.com", false},
        {"ann|x@example.com", false},
        {"ann@example.com]", false},
        {"@example.com", false},
        {"annexample.com", false},
        {"ann@examplecom", false},
        {"ann@x.com\xc3\xa9", false},     // above 126
        {"ann@[192.168.0.1]", true},
        {"ann@[255.255.255.255]", true},
        {"ann@[001.2.3.4]", true},
        {"ann@[1.2.3]", false},
        {"ann@[1.2.3.256]", false},
        {"ann@x[1.2.3.4]", false},
        {"ann@[1.2..4]", false},
        {"ann@[1.2.3.4", false},
        {"[ann@1.2.3.4]", false},
    };
    // Every address is tried at strictness 1 and at strictness 2 with a fresh boxes object. This
    // shows the result is the same both times and that no question is ever asked.
    for (const auto &c : cases) {
        for (qint16 strictness : {qint16(1), qint16(2)}) {
            ScriptedMessageBoxes boxes;
            EXPECT_EQ(ValidateEmailAddress(QString::fromUtf8(c.address), strictness, boxes), c.valid)
                << c.address << " strictness " << strictness;
            EXPECT_TRUE(boxes.shown.isEmpty()) << c.address;
        }
    }
    ScriptedMessageBoxes boxes;
    // 250 letters plus "@b.cc" make 255 characters, one over the limit of 254.
    EXPECT_FALSE(ValidateEmailAddress(QString(250, QLatin1Char('a')) + "@b.cc", 1, boxes)) << "longer than 254";
}

TEST(EmailAdressValidator, SpecialCharactersDependOnStrictnessAndTheUser)
{
    const QString address = QStringLiteral("O'Brien@Example.com");
    ScriptedMessageBoxes boxes;
    // Strictness 0 and below reject the apostrophe; strictness 1 accepts it without asking.
    EXPECT_FALSE(ValidateEmailAddress(address, 0, boxes));
    EXPECT_FALSE(ValidateEmailAddress(address, -1, boxes));
    EXPECT_TRUE(ValidateEmailAddress(address, 1, boxes));
    EXPECT_TRUE(boxes.shown.isEmpty());

    // Answers are used in order: Yes makes the first call accept, No makes the second reject.
    boxes.answers = {MessageBoxService::Answer::Yes, MessageBoxService::Answer::No};
    EXPECT_TRUE(ValidateEmailAddress(address, 2, boxes));
    EXPECT_FALSE(ValidateEmailAddress(address, 2, boxes));
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown.first().buttons, MessageBoxService::Buttons::YesNo);
    // The question shows the address in lower case, and the Yes/No buttons are checked above.
    EXPECT_EQ(boxes.shown.first().text,
              "o'brien@example.com is using one or more of the [\"&'*/=?^{}~] characters!\r\n"
              "\r\n"
              "Strictly speaking they are legal and allowed under the RFC2821 and RFC2822 rules,\r\n"
              "but you will encounter conflicts with services using them for other purposes)\r\n"
              "\r\n"
              "Do you really want to call this email address valid?");

    boxes.shown.clear();
    EXPECT_FALSE(ValidateEmailAddress(QStringLiteral("ann@o'brien.com"), 1, boxes)) << "never after the @";
    // Even strictness 2 asks nothing about a special character after the @; such an address simply
    // fails.
    EXPECT_FALSE(ValidateEmailAddress(QStringLiteral("ann@o'brien.com"), 2, boxes));
    EXPECT_TRUE(boxes.shown.isEmpty());
}
