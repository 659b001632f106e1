// The add-in loaded by the simulated Outlook through its registration: what
// happens to message windows, the button and the registration itself.
#include "ComServer.h"
#include "HostOtherItem.h"
#include "OutlookHostFixture.h"

#include <QClipboard>

namespace {

using OlvandinHostTest = OutlookHostFixture;

// Registration key for the add-in; the tests read LoadBehavior and FriendlyName from it, and one
// load case writes LoadBehavior 2 into it.
const QString kAddinKey = QStringLiteral("Software\\Microsoft\\Office\\Outlook\\Addins\\Olvandin.Connect");

} // namespace

TEST_F(OlvandinHostTest, RegistrationLoadsTheAddinAndUnregistrationRemovesIt)
{
    // A new RegistryFile shows the registration as it stands before the host starts.
    RegistryFile written;
    EXPECT_EQ(ComFactory::serverPath(written, kAddinProgId), addinPath);
    // With LoadBehavior 3 the add-in loads; the case that writes 2 expects it not to load at
    // start.
    EXPECT_EQ(written.readValue(kAddinKey, QStringLiteral("LoadBehavior")).toUInt(), 3u);
    EXPECT_FALSE(written.readString(kAddinKey, QStringLiteral("FriendlyName")).isEmpty());

    startHost();
    EXPECT_TRUE(addinConnected()) << addins->problems().join(QLatin1Char('\n')).toStdString();
    // The library must report S_FALSE while the host holds the add-in and S_OK once the host has
    // stopped.
    EXPECT_EQ(ComFactory::DllCanUnloadNow(addinPath), ComServer::S_FALSE) << "Connect and the form live";
    stopHost();
    EXPECT_EQ(ComFactory::DllCanUnloadNow(addinPath), ComServer::S_OK);

    // Unregistering with -u must return 0 and remove both the ProgId's server path and the add-in
    // key.
    ASSERT_EQ(regsvr({QStringLiteral("-u"), addinPath}), 0);
    RegistryFile after;
    EXPECT_TRUE(ComFactory::serverPath(after, kAddinProgId).isEmpty());
    EXPECT_FALSE(after.keyExists(kAddinKey));
}

// How the host treats add-ins it cannot or must not load: it says so and runs on.
struct LoadCase
{
    const char *name;
    // Changes the registry or the library file before the host starts.
    std::function<void(const QString &addinPath)> arrange;
    bool loaded;
    // An empty string means no problem text is checked.
    const char *problem;
};

// Lets gtest print a case by its name.
void PrintTo(const LoadCase &c, std::ostream *out)
{
    *out << c.name;
}

class AddinLoadTest : public OutlookHostFixture, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(AddinLoadTest, HostLoadsOnlyWhatItShould)
{
    // The changes must come before startHost, since the host reads the registration when it
    // starts.
    GetParam().arrange(addinPath);
    startHost(QStringLiteral("11.0"));
    EXPECT_EQ(addinConnected(), GetParam().loaded);
    // A first character that is not zero means a non-empty problem text to look for.
    if (*GetParam().problem) {
        EXPECT_TRUE(addins->problems().join(QLatin1Char('\n')).contains(QLatin1String(GetParam().problem)))
            << addins->problems().join(QLatin1Char('\n')).toStdString();
    }
    // The host works on either way.
    auto window = compose(QStringLiteral("a@example.test"), QStringLiteral("Hi"));
    // Sending must work and reach Sent Items whether the add-in loaded or not.
    EXPECT_TRUE(app->send(window));
    EXPECT_EQ(store->sentItems().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddinLoadTest,
    ::testing::Values(
        LoadCase{"registered", [](const QString &) {}, true, ""},
        LoadCase{"disabled", [](const QString &addinPath) {
                     // Writes a disabled-items entry for the add-in's path under the version 11
                     // key, which matches the host started with "11.0".
                     RegistryFile().setString(AddinManager::disabledItemsKey(11), QStringLiteral("2F1A0B"), addinPath, true);
                 }, false, "is disabled"},
        LoadCase{"disabled, then repaired", [](const QString &addinPath) {
                     RegistryFile registry;
                     // The entry is written first and then its whole key is removed, so the add-in
                     // loads again.
                     registry.setString(AddinManager::disabledItemsKey(11), QStringLiteral("2F1A0B"), addinPath, true);
                     // What the agent's start-up repair does.
                     registry.deleteKey(AddinManager::disabledItemsKey(11));
                 }, true, ""},
        LoadCase{"not to be loaded at start", [](const QString &) {
                     // LoadBehavior 2 keeps the add-in from loading, and the host reports no
                     // problem.
                     RegistryFile().setDword(kAddinKey, QStringLiteral("LoadBehavior"), 2, false);
                 }, false, ""},
        LoadCase{"library missing", [](const QString &addinPath) { QFile::remove(addinPath); }, false, "could not be loaded"},
        LoadCase{"library not loadable", [](const QString &addinPath) {
                     QFile::remove(addinPath);
                     // A text file in the library's place must fail to load just as a missing one
                     // does.
                     TestEnvironment::writeFile(addinPath, "not a library");
                 }, false, "could not be loaded"}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so spaces and commas are
        // stripped: "disabled, then repaired" becomes "disabledthenrepaired".
        QString name = QString::fromLatin1(info.param.name);
        name.remove(QLatin1Char(' ')).remove(QLatin1Char(','));
        return name.toStdString();
    });

// Windows that must get no processor and no button.
struct NoButtonCase
{
    const char *name;
    const char *version;
    // Builds the item that the case opens in a window.
    std::function<ComPtr(HostApplication &)> item;
};

void PrintTo(const NoButtonCase &c, std::ostream *out)
{
    *out << c.name;
}

class NoButtonTest : public OutlookHostFixture, public ::testing::WithParamInterface<NoButtonCase>
{
};

TEST_P(NoButtonTest, WindowGetsNoButton)
{
    // Each case runs against its own host version.
    startHost(QString::fromLatin1(GetParam().version));
    ASSERT_TRUE(addinConnected());
    const ComPtr item = GetParam().item(*app);
    auto window = app->display(item);
    app->activate(window);
    EXPECT_EQ(porvaloButton(window), nullptr);
    // Only mail items carry a Mileage, and an empty one means no slot was taken.
    if (auto mail = HostMailItem::from(item)) {
        EXPECT_TRUE(mail->Mileage().isEmpty()) << "no slot was taken";
    }
    // The next mail window still gets slot 0.
    auto next = compose(QStringLiteral("a@example.test"), QStringLiteral("next"));
    // Because the skipped window took no slot, the next mail window still starts at "0" and gets a
    // button.
    EXPECT_EQ(mailOf(next)->Mileage(), QStringLiteral("0"));
    EXPECT_NE(porvaloButton(next), nullptr);
}

namespace {

ComPtr sentMessage(HostApplication &app)
{
    // A new mail item marked as sent now, so it opens as a message that was already sent.
    auto item = app.newMailItem();
    item->setSubject(QStringLiteral("Sent before"));
    item->markSent(QDateTime::currentDateTime());
    return item;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, NoButtonTest,
    ::testing::Values(
        NoButtonCase{"contact", "16.0",
                     [](HostApplication &) { return std::make_shared<HostOtherItem>(Outlook::olContact, QStringLiteral("Ann")); }},
        NoButtonCase{"meeting", "11.0",
                     [](HostApplication &) { return std::make_shared<HostOtherItem>(Outlook::olAppointment, QStringLiteral("Call")); }},
        NoButtonCase{"sent_v16", "16.0", sentMessage},
        NoButtonCase{"sent_v11", "11.0", sentMessage},
        // Outlook 2000 knows a read-only message by its hidden attach command.
        NoButtonCase{"sent_v9", "9.0", sentMessage}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OlvandinHostTest, SlotsCountOnAcrossClosedWindows)
{
    startHost();
    auto first = compose(QStringLiteral("a@example.test"), QStringLiteral("1"));
    auto second = compose(QStringLiteral("b@example.test"), QStringLiteral("2"));
    // Slots are numbered in order of opening: the first mail window gets 0, the second 1.
    EXPECT_EQ(mailOf(first)->Mileage(), QStringLiteral("0"));
    EXPECT_EQ(mailOf(second)->Mileage(), QStringLiteral("1"));
    ASSERT_TRUE(app->close(first));
    app->display(std::make_shared<HostOtherItem>(Outlook::olContact, QStringLiteral("Ann")));
    auto third = compose(QStringLiteral("c@example.test"), QStringLiteral("3"));
    // Closing the first window does not free slot 0, and the contact takes no slot, so the third
    // mail window gets 2.
    EXPECT_EQ(mailOf(third)->Mileage(), QStringLiteral("2"));
}

TEST_F(OlvandinHostTest, EachAcceptedWindowHasOneButtonWithFaceAndCaption)
{
    startHost(QStringLiteral("11.0"));
    auto window = compose(QStringLiteral("a@example.test"), QStringLiteral("Files"));
    // Activated again and again: still one bar, refreshed.
    app->activate(window);
    // Activating the same window twice must not add a second bar.
    app->activate(window);
    auto button = porvaloButton(window);
    ASSERT_NE(button, nullptr) << addinLog().toStdString();
    int bars = 0;
    // Counts the bars named PorvaloAttachments.
    for (const auto &bar : window->bars()->bars())
        bars += bar->Name() == QLatin1String("PorvaloAttachments");
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(button->Caption(), QStringLiteral(" Porvalo: 0 files, 0.0 MB"));
    EXPECT_EQ(button->Style(), Outlook::msoButtonIconAndCaption);
    EXPECT_TRUE(button->Enabled());
    EXPECT_FALSE(button->face().isNull());
    // The bar is marked msoBarNoMove and is visible.
    EXPECT_EQ(button->bar()->Protection(), Outlook::msoBarNoMove);
    EXPECT_TRUE(button->bar()->Visible());
}

TEST_F(OlvandinHostTest, TheUsersClipboardTextSurvivesTheButtonFace)
{
    // The clipboard text is set before the host starts, so the check covers every time the button
    // face is set up.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's text"));
    startHost();
    auto window = compose(QStringLiteral("a@example.test"), QStringLiteral("Files"));
    ASSERT_NE(porvaloButton(window), nullptr);
    EXPECT_FALSE(porvaloButton(window)->face().isNull());
    // The user's text must be back on the clipboard after the face is set.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's text"));
}

TEST_F(OlvandinHostTest, ClosingOneOfTwoWindowsKeepsTheButtonAndTheLastRemovesIt)
{
    startHost();
    auto first = compose(QStringLiteral("a@example.test"), QStringLiteral("1"));
    auto second = compose(QStringLiteral("b@example.test"), QStringLiteral("2"));
    ASSERT_NE(porvaloButton(first), nullptr);
    ASSERT_NE(porvaloButton(second), nullptr);
    ASSERT_TRUE(app->close(first));
    // The button stays while any mail window is open, and it goes away with the last one.
    EXPECT_NE(porvaloButton(first), nullptr) << "another mail window is still open";
    EXPECT_NE(porvaloButton(second), nullptr);
    ASSERT_TRUE(app->close(second));
    EXPECT_EQ(porvaloButton(second), nullptr) << "the last mail window takes the button with it";
}

TEST_F(OlvandinHostTest, ExplorerCloseEndsTheAddinsWork)
{
    startHost();
    // Once the explorer is closed, a new mail window gets no button and no slot, and NewInspector
    // has no sinks left.
    app->closeExplorer();
    auto window = compose(QStringLiteral("a@example.test"), QStringLiteral("after"));
    EXPECT_EQ(porvaloButton(window), nullptr);
    EXPECT_TRUE(mailOf(window)->Mileage().isEmpty());
    EXPECT_EQ(app->inspectors()->NewInspector().sinkCount(), 0);
}

// A click in a window whose Mileage names no slot of the add-in opens nothing.
class BadMileageTest : public OutlookHostFixture, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(BadMileageTest, ClickOpensNoChooser)
{
    startHost();
    auto window = compose(QStringLiteral("a@example.test"), QStringLiteral("1"));
    auto button = porvaloButton(window);
    ASSERT_NE(button, nullptr);
    // The Mileage is overwritten after the button exists, so the click reads the bad value.
    mailOf(window)->setMileage(QString::fromUtf8(GetParam()));
    button->click();
    EXPECT_EQ(chooser(), nullptr);
    // The add-in must log its "ShowFileBrowser:02:" line instead of opening a chooser.
    EXPECT_TRUE(addinLog().contains(QStringLiteral("ShowFileBrowser:02:"))) << addinLog().toStdString();
}

// Bad values include an empty string, non-digits, 7 (a slot that was never given out), a negative
// number, a leading space, a hex prefix, and 99999999999999999999, which is above 2^64 − 1 (about
// 1.8 × 10^19).
INSTANTIATE_TEST_SUITE_P(Cases, BadMileageTest,
                         ::testing::Values("", "abc", "7", "-1", " 0", "0x0", "99999999999999999999"));

TEST_F(OlvandinHostTest, MissingButtonFaceLeavesACaptionedButtonAndALogLine)
{
    // Removing the face bitmap before the start leaves a button with its caption but no face, plus
    // an "updateAttachmentsCommandbar:06:" log line.
    QFile::remove(program + QStringLiteral("/temp/add_file_icon.bmp"));
    startHost();
    auto window = compose(QStringLiteral("a@example.test"), QStringLiteral("Files"));
    auto button = porvaloButton(window);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->face().isNull());
    EXPECT_EQ(button->Caption(), QStringLiteral(" Porvalo: 0 files, 0.0 MB"));
    EXPECT_TRUE(addinLog().contains(QStringLiteral("updateAttachmentsCommandbar:06:The button face "))) << addinLog().toStdString();
}
