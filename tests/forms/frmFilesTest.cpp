/*
 * Tests the attachment chooser frmFiles, its path-splitting helper FileChoice and its total-size
 * text. The fixture swaps the open-file dialog for a lambda that records each request and answers
 * with dialogAnswer. It also shares one settings object, mail queue, recording process starter and
 * set of scripted message boxes, and it deletes whatever chooser is still open afterwards. Tests
 * open the chooser through frmFiles::Show for a ComposeMailProcessor and feed it files by the Add
 * button or by a synthetic drag-and-drop on the list viewport. They then compare the list rows,
 * the processor's attachments, the labels and the widget geometry.
 */
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "ComposeMailProcessor.h"
#include "EmailQueue.h"
#include "FileChoice.h"
#include "FileDropList.h"
#include "RecordingProcessStarter.h"
#include "ScriptedMessageBoxes.h"
#include "TestEnvironment.h"
#include "WindowCommon.h"
#include "frmFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The chooser of this process, opened for processors of a private home; the
// open-file dialog answers from `dialogAnswer` and records how it was asked.
class ChooserTest : public ::testing::Test
{
protected:
    // The settings must be refreshed before the queue is built from them. The comma expression
    // does this inside the initializer list, which runs in member order: env, settings, queue.
    ChooserTest()
        : settings(env.log())
        , queue((settings.RefreshSettings(), settings), env.log())
    {
        // Every program start the queue asks for is recorded rather than run.
        queue.setProcessStarter(starter);
        // The hook is installed through a static call, so it outlives any single chooser; the
        // destructor clears it again.
        frmFiles::setFileDialog([this](QWidget *owner, const QString &title, const QString &filter, const QString &folder) {
            asked.append({owner, title, filter, folder});
            return dialogAnswer;
        });
    }

    ~ChooserTest() override
    {
        // frmFiles::Current is the open chooser, if any. Deleting it here stops the next test from
        // receiving a chooser still tied to this fixture's processor and boxes.
        if (frmFiles *open = frmFiles::Current())
            delete open;
        frmFiles::setFileDialog({});
        // Tests may change the default locale, and it is set back to C so it cannot leak into the
        // next test.
        QLocale::setDefault(QLocale::c());
    }

    std::shared_ptr<ComposeMailProcessor> newProcessor()
    {
        return std::make_shared<ComposeMailProcessor>(settings, queue);
    }

    frmFiles &open(const std::shared_ptr<MailProcessor> &processor)
    {
        // Show either opens the chooser or returns the one already open. The scripted boxes
        // receive any message it would display.
        frmFiles *chooser = frmFiles::Show(processor, settings, &boxes);
        EXPECT_NE(chooser, nullptr);
        return *chooser;
    }

    // Writes size bytes of 'x' under files/ in the test environment. The default of 100 bytes
    // suits tests that ignore sizes.
    QString file(const QString &name, qsizetype size = 100)
    {
        const QString path = env.path(QStringLiteral("files/") + name);
        TestEnvironment::writeFile(path, QByteArray(size, 'x'));
        return path;
    }

    // Simulates dropping local file URLs on the middle of the list's viewport. The assertion first
    // checks that the list accepts the drag, then the drop itself is sent. A failed ASSERT only
    // returns from this helper.
    static void drop(frmFiles &chooser, const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        QWidget *target = chooser.ListView1->viewport();
        const QPointF at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }

    static QStringList rows(const frmFiles &chooser)
    {
        return chooser.ListView1->paths();
    }

    // Returns the file paths of the e-mail's attachments in list order. get_attachments is only
    // read when the count is above zero.
    static QStringList attachmentPaths(const MailProcessor &processor)
    {
        QStringList paths;
        const EmailPtr email = processor.GetEmail();
        if (email->NumberOfAttachments() > 0) {
            for (const EmailAttachmentPtr &attachment : email->get_attachments())
                paths.append(attachment->get_FilePath());
        }
        return paths;
    }

    // One recorded call to the replaced open-file dialog: its owner widget, title, filter and
    // start folder.
    struct Asked
    {
        QWidget *owner;
        QString title, filter, folder;
    };

    TestEnvironment env;
    AppSettings settings;
    EmailQueue queue;
    RecordingProcessStarter starter;
    ScriptedMessageBoxes boxes;
    // An empty list plays the part of a cancelled dialog, since SplitSelection of an empty list
    // reports cancelled.
    QStringList dialogAnswer;
    QList<Asked> asked;
};

// The number of pixels the window height and the OK button lose when the password area closes. At
// 15 twips per pixel, 350 / 15 = 23.3, which gives 23.
constexpr int kArea = 23;   // 350 twips
// The number of pixels the totals frame moves up: 150 / 15 = 10.
constexpr int kFrame = 10;  // 150 twips

} // namespace

TEST(FileChoice, OneFileSplitsAtItsLastSlashSeveralShareTheirFolder)
{
    struct Case
    {
        QStringList paths;
        QString folder;
        QStringList names;
    };
    // One path is cut after its last slash. Several paths are cut after the last slash of their
    // common prefix. So /home/ann/ab and /home/ann/abc share /home/ann/ rather than /home/ann/ab,
    // and /data/x and /data/y keep their subfolder in each name.
    const Case cases[] = {
        {{"/home/ann/video.mov"}, "/home/ann/", {"video.mov"}},
        {{"/home/ann/a.txt", "/home/ann/b c.pdf", "/home/ann/d"}, "/home/ann/", {"a.txt", "b c.pdf", "d"}},
        {{"/data/x/one.bin", "/data/y/two.bin"}, "/data/", {"x/one.bin", "y/two.bin"}},
        {{"/home/ann/ab", "/home/ann/abc"}, "/home/ann/", {"ab", "abc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.paths.join(' ').toStdString());
        const FileChoice::ChosenFiles chosen = FileChoice::SplitSelection(c.paths);
        EXPECT_FALSE(chosen.cancelled);
        EXPECT_EQ(chosen.folder, c.folder);
        EXPECT_EQ(chosen.names, c.names);
        EXPECT_EQ(chosen.count, c.names.size());
        // The folder followed by each name rebuilds the original path, in the order given.
        for (int i = 0; i < chosen.count; ++i)
            EXPECT_EQ(chosen.folder + chosen.names.at(i), c.paths.at(i));
    }
    // An empty selection, as from a cancelled dialog, is reported as cancelled with a count of
    // zero.
    const FileChoice::ChosenFiles none = FileChoice::SplitSelection({});
    EXPECT_TRUE(none.cancelled);
    EXPECT_EQ(none.count, 0);
}

TEST(frmFilesTotals, OneDecimalUpTo999Point4MegabytesAndAlwaysAPoint)
{
    struct Case
    {
        QLocale locale;
        qint64 bytes;
        QString text;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    // Bytes are divided by 1048576. 524288 gives 0.5. 1047946854 gives 999.39999… and rounds to
    // 999.4, while 1047946855 is just over 999.4 and is shown as a whole 999. 1048576000 is
    // exactly 1000 and 5 << 30 is 5120, both printed with a point as the group separator.
    const Case cases[] = {
        {english, 0, "0.0 MB"},
        {german, 524288, "0.5 MB"},
        {german, 1047946854, "999.4 MB"},
        {german, 1047946855, "999 MB"},
        {english, 1047946855, "999 MB"},
        {english, 1048576000, "1.000 MB"},     // the grouping comma becomes a point too
        {german, 5LL << 30, "5.120 MB"},
        {english, 5LL << 30, "5.120 MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each case sets the default locale, so the same byte count is tried under English and
        // German formatting.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(frmFiles::TotalSizeText(c.bytes), c.text);
    }
    QLocale::setDefault(QLocale::c());
}

TEST_F(ChooserTest, OpensWithTheFilesAndPasswordChosenBefore)
{
    const auto processor = newProcessor();
    // Two 524288-byte files, so each row reads 0.5 MB and the total reads 1.0 MB.
    processor->AddAttachment(file("a.bin", 524288));
    processor->AddAttachment(file("b.bin", 524288));
    // A password already stored on the processor makes the chooser open with the box ticked and
    // the text filled in.
    processor->setPassword("open sesame");

    frmFiles &chooser = open(processor);
    EXPECT_EQ(chooser.windowTitle(), "Porvalo attachments");
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_FALSE(chooser.isModal());
    EXPECT_TRUE(chooser.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(rows(chooser), attachmentPaths(*processor));
    QTreeWidgetItem *first = chooser.ListView1->topLevelItem(0);
    EXPECT_EQ(first->text(0), "a.bin");
    EXPECT_EQ(first->text(1), "0.5 MB");
    EXPECT_EQ(chooser.lblFiles->text(), "2 Files");
    EXPECT_EQ(chooser.lblSize->text(), "1.0 MB");
    EXPECT_EQ(chooser.ListView1->headerItem()->text(0), "Filename");
    EXPECT_EQ(chooser.ListView1->headerItem()->text(1), "Size");
    EXPECT_EQ(chooser.ListView1->headerItem()->text(2), "FilePath");

    EXPECT_TRUE(chooser.chkPassword->isChecked());
    EXPECT_TRUE(chooser.txtPassword->isVisible());
    EXPECT_EQ(chooser.txtPassword->text(), "open sesame");

    // Without the password the area closes by the settled amounts.
    const int height = chooser.height(), ok = chooser.cmdOk->y(), totals = chooser.frameTotals->y();
    // Unticking hides the box, shrinks the window by kArea, moves OK up by the same amount and
    // moves the totals frame up by kFrame. Ticking again restores all three exactly.
    chooser.chkPassword->setChecked(false);
    EXPECT_FALSE(chooser.txtPassword->isVisible());
    EXPECT_EQ(chooser.height(), height - kArea);
    EXPECT_EQ(chooser.cmdOk->y(), ok - kArea);
    EXPECT_EQ(chooser.frameTotals->y(), totals - kFrame);
    EXPECT_EQ(chooser.txtPassword->text(), "open sesame") << "the text stays";
    chooser.chkPassword->setChecked(true);
    EXPECT_EQ(chooser.height(), height);
    EXPECT_EQ(chooser.cmdOk->y(), ok);
    EXPECT_EQ(chooser.frameTotals->y(), totals);
}

TEST_F(ChooserTest, TheSixteenthRowNarrowsTheSizeColumnOnce)
{
    const auto processor = newProcessor();
    frmFiles &chooser = open(processor);
    // The width of the size column before any row exists, used as the reference for every step.
    const int width = chooser.ListView1->columnWidth(1);
    for (int n = 1; n <= 17; ++n) {
        drop(chooser, {file(QStringLiteral("f%1.bin").arg(n))});
        SCOPED_TRACE(n);
        EXPECT_EQ(chooser.ListView1->topLevelItemCount(), n);
        // From the sixteenth row on, the column is TwipsToPixels(250) narrower, about 17 pixels.
        // The seventeenth row does not take that amount away a second time.
        EXPECT_EQ(chooser.ListView1->columnWidth(1), n < 16 ? width : width - WindowCommon::TwipsToPixels(250));
    }
    EXPECT_EQ(processor->GetEmail()->NumberOfAttachments(), 17);
}

TEST_F(ChooserTest, AddFilesAsksInTheBrowseFolderAndKeepsTheChosenOne)
{
    const auto processor = newProcessor();
    // The first dialog must open in this browse path.
    processor->setBrowsePath(env.path("start"));
    frmFiles &chooser = open(processor);

    // Cancelled: nothing added, the browse folder stays.
    chooser.cmdAdd->click();
    // dialogAnswer is still empty, so this click is the cancelled case. The owner, title and start
    // folder are recorded all the same.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].owner, &chooser);
    EXPECT_EQ(asked[0].title, "Add Porvalo attachment(s)");
    EXPECT_EQ(asked[0].folder, env.path("start"));
    EXPECT_EQ(chooser.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(processor->getBrowsePath(), env.path("start"));
    EXPECT_EQ(chooser.lblFiles->text(), "0 Files");

    // One file, then three from another folder.
    const QString one = file("one.txt");
    dialogAnswer = {one};
    chooser.cmdAdd->click();
    // The browse path becomes the chosen file's folder, with the trailing slash that
    // SplitSelection keeps.
    EXPECT_EQ(processor->getBrowsePath(), env.path("files/"));

    QDir().mkpath(env.path("more"));
    QStringList three;
    for (const char *name : {"x.bin", "y y.bin", "z"}) {
        three << env.path(QStringLiteral("more/") + name);
        TestEnvironment::writeFile(three.last(), "data");
    }
    dialogAnswer = three;
    chooser.cmdAdd->click();
    // The next dialog starts where the last choice was made, not in the original start folder.
    EXPECT_EQ(asked.last().folder, env.path("files/"));
    EXPECT_EQ(rows(chooser), QStringList({one}) + three);
    EXPECT_EQ(attachmentPaths(*processor), QStringList({one}) + three);
    // Rows keep the selection order: one.txt, x.bin, then y y.bin at index 2.
    EXPECT_EQ(chooser.ListView1->topLevelItem(2)->text(0), "y y.bin");
    EXPECT_EQ(processor->getBrowsePath(), env.path("more/"));
    EXPECT_EQ(chooser.lblFiles->text(), "4 Files");
    EXPECT_TRUE(chooser.cmdOk->isEnabled());
}

TEST_F(ChooserTest, RemovingRowsTwoAndThreeOfFiveKeepsTheRestInOrder)
{
    // Each round uses a fresh processor. The chooser left open by the first round is returned by
    // Show again, now bound to the new processor.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Delete key" : "Remove files");
        const auto processor = newProcessor();
        QStringList five;
        for (int n = 1; n <= 5; ++n)
            five << file(QStringLiteral("r%1.bin").arg(n), 1000 * n);
        frmFiles &chooser = open(processor);
        drop(chooser, five);
        ASSERT_EQ(rows(chooser), five);
        chooser.ListView1->topLevelItem(1)->setSelected(true);
        chooser.ListView1->topLevelItem(2)->setSelected(true);
        if (byKey) {
            QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(chooser.ListView1, &del);
        } else {
            chooser.cmdRemove->click();
        }
        const QStringList left{five[0], five[3], five[4]};
        EXPECT_EQ(rows(chooser), left);
        EXPECT_EQ(attachmentPaths(*processor), left);
        // Rows two and three, of 2000 and 3000 bytes, are gone, leaving 1000 + 4000 + 5000 =
        // 10000.
        EXPECT_EQ(processor->GetEmail()->Size(), 1000 + 4000 + 5000);
        EXPECT_EQ(chooser.lblFiles->text(), "3 Files");
    }
}

TEST_F(ChooserTest, OnlyExistingReadableFilesAreDropped)
{
    const auto processor = newProcessor();
    frmFiles &chooser = open(processor);
    // A folder, a deleted file and a file the owner may only write are dropped among two ordinary
    // files; all three must be left out.
    QDir().mkpath(env.path("files/folder"));
    const QString a = file("a.bin"), b = file("b.bin"), gone = file("gone.bin");
    QFile::remove(gone);
    QStringList dropped{env.path("files/folder"), a, gone, b};
    const QString locked = file("locked.bin");
    // With only write permission for the owner, an ordinary user cannot open the file for reading.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // Root reads every file, so only an ordinary user sees this one refused.
    const bool lockedReadable = ::geteuid() == 0;
    dropped << locked;
    const QString browseFolder = processor->getBrowsePath();
    drop(chooser, dropped);
    // Rejected entries disappear without a message, and the accepted ones keep their drop order.
    QStringList expected{a, b};
    if (lockedReadable)
        expected << locked;
    EXPECT_EQ(rows(chooser), expected);
    EXPECT_EQ(attachmentPaths(*processor), expected);
    EXPECT_EQ(processor->getBrowsePath(), browseFolder) << "dropping keeps the browse folder";
    EXPECT_EQ(chooser.lblFiles->text(), QStringLiteral("%1 Files").arg(expected.size()));
}

TEST_F(ChooserTest, PasswordRules)
{
    struct Case
    {
        QString typed;
        bool ticked;
        bool accepted;
        QString stored;
    };
    // The text is trimmed before checking. Spaces, '!' and a single hyphen pass; a double hyphen,
    // '#', apostrophe, double quote, slash, backslash and ';' are refused. Blank text stores an
    // empty password, and an unticked box stores an empty one whatever was typed.
    const Case cases[] = {
        {"two words", true, true, "two words"},
        {"wow!", true, true, "wow!"},
        {"  padded  ", true, true, "padded"},
        {"a-b", true, true, "a-b"},
        {"a--b", true, false, "before"},
        {"#1", true, false, "before"},
        {"it's", true, false, "before"},
        {"say \"hi\"", true, false, "before"},
        {"a/b", true, false, "before"},
        {"a\\b", true, false, "before"},
        {"end;", true, false, "before"},
        {"", true, true, ""},
        {"     ", true, true, ""},
        {"unticked", false, true, ""},
        {"a--b", false, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto processor = newProcessor();
        // A refused password must leave this earlier value in place.
        processor->setPassword("before");
        frmFiles &chooser = open(processor);
        chooser.chkPassword->setChecked(c.ticked);
        chooser.txtPassword->setText(c.typed);
        // The fixture shares the boxes across cases, so messages from earlier cases are cleared
        // first.
        boxes.shown.clear();
        chooser.cmdOk->click();
        // Pending events are processed so that any close triggered by OK has finished before
        // Current is checked.
        QApplication::processEvents();
        EXPECT_EQ(processor->GetEmail()->get_Password(), c.stored);
        EXPECT_EQ(frmFiles::Current() == nullptr, c.accepted) << "closes only when accepted";
        if (c.accepted) {
            EXPECT_TRUE(boxes.shown.isEmpty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1);
            EXPECT_EQ(boxes.shown[0].text, "Your password can only contain letters and numbers.");
            EXPECT_EQ(boxes.shown[0].title, "Please change your password");
            EXPECT_EQ(boxes.shown[0].icon, MessageBoxService::Icon::Critical);
            // A refused chooser stays open, so it is deleted to let the next case start from a new
            // one.
            delete frmFiles::Current();
        }
    }
}

TEST_F(ChooserTest, EnterInThePasswordBoxConfirmsTheCloseBoxDoesNot)
{
    const auto processor = newProcessor();
    frmFiles *chooser = &open(processor);
    chooser->chkPassword->setChecked(true);
    chooser->txtPassword->setText("typed");
    // This is the close box: the chooser goes away, but the typed password is not applied.
    chooser->close();
    QApplication::processEvents();
    EXPECT_EQ(frmFiles::Current(), nullptr);
    EXPECT_EQ(processor->GetEmail()->get_Password(), "") << "the close box applies nothing";

    chooser = &open(processor);
    EXPECT_FALSE(chooser->chkPassword->isChecked()) << "starts from its designer state";
    chooser->chkPassword->setChecked(true);
    chooser->txtPassword->setText("typed");
    // A Return key release carrying a carriage return, sent straight to the password box, closes
    // the chooser and stores the password just as OK does.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(chooser->txtPassword, &release);
    QApplication::processEvents();
    EXPECT_EQ(frmFiles::Current(), nullptr);
    EXPECT_EQ(processor->GetEmail()->get_Password(), "typed");
}

TEST_F(ChooserTest, OneChooserPerProcessThatKeepsItsProcessorWhileOpen)
{
    auto first = newProcessor();
    first->AddAttachment(file("first.bin"));
    auto second = newProcessor();
    second->AddAttachment(file("second.bin"));
    second->AddAttachment(file("third.bin"));

    frmFiles *chooser = &open(first);
    // A second Show while the first chooser is open returns the same window, now listing only the
    // second e-mail's files.
    EXPECT_EQ(&open(second), chooser);
    EXPECT_EQ(rows(*chooser), attachmentPaths(*second)) << "the second e-mail's files only";
    EXPECT_EQ(attachmentPaths(*first), QStringList{env.path("files/first.bin")});

    // The message window goes first; the chooser still works on its processor.
    const std::weak_ptr<ComposeMailProcessor> watch = second;
    // The test drops its own reference, so only the chooser's hold keeps the processor alive from
    // here on.
    second.reset();
    EXPECT_FALSE(watch.expired());
    drop(*chooser, {file("late.bin")});
    // Two files from before plus late.bin make three.
    EXPECT_EQ(chooser->lblFiles->text(), "3 Files");
    chooser->close();
    QApplication::processEvents();
    // Closing the chooser releases the last reference to the processor.
    EXPECT_TRUE(watch.expired());
}

TEST_F(ChooserTest, ClosingIsRefusedWhileFilesAreBeingAdded)
{
    const auto processor = newProcessor();
    frmFiles &chooser = open(processor);
    QStringList many;
    for (int n = 0; n < 5; ++n)
        many << file(QStringLiteral("m%1.bin").arg(n));
    bool closed = true, reopened = false;
    // Runs while the drop lets pending events through between rows.
    QTimer::singleShot(0, &chooser, [&] {
        closed = chooser.close();
        auto other = newProcessor();
        reopened = frmFiles::Show(other, settings, &boxes)->processor() == other;
        chooser.ListView1->selectAll();
        chooser.cmdRemove->click();
    });
    // Five files give the timer a chance to run part-way through the drop.
    drop(chooser, many);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(reopened) << "the chooser stays with the e-mail it is adding to";
    EXPECT_EQ(rows(chooser), many);
    EXPECT_EQ(attachmentPaths(*processor), many);
    // Once adding has finished, closing succeeds.
    EXPECT_TRUE(chooser.close());
}

TEST_F(ChooserTest, RendersWithThePasswordAreaOpen)
{
    const auto processor = newProcessor();
    // Files of 3 MiB, 700 KiB and 90 KiB give rows with different size text.
    processor->AddAttachment(file("Holiday video.mov", 3 << 20));
    processor->AddAttachment(file("Photos.zip", 700 << 10));
    processor->AddAttachment(file("Contract draft.pdf", 90 << 10));
    processor->setPassword("summer2026");
    frmFiles &chooser = open(processor);
    QApplication::processEvents();
    // The picture is grabbed after events have run, so it shows the same layout the checks below
    // examine.
    const QImage picture = chooser.grab().toImage();
    ASSERT_FALSE(chooser.ImageHeaderOverlay->pixmap().isNull()) << "the banner is beside the program";
    ASSERT_FALSE(chooser.imgHeader->pixmap().isNull()) << "the chooser's header is beside the program";
    // The banner sits inside the header strip and inside the window.
    const QRect banner = chooser.ImageHeaderOverlay->geometry();
    EXPECT_GE(banner.left(), 0);
    EXPECT_LE(banner.right(), chooser.width());
    EXPECT_LE(banner.bottom(), chooser.imgHeader->geometry().bottom());
    // While the password area is open, the password box must end above the bottom of the OK
    // button.
    EXPECT_LT(chooser.txtPassword->geometry().bottom(), chooser.cmdOk->y() + chooser.cmdOk->height());
    // PORVALO_SCREENSHOT_DIR keeps the picture for a person to look at.
    const QString folder = qEnvironmentVariable("PORVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        picture.save(folder + "/chooser.png");
}
