/*
 * Tests frmCreateEmail, the compose window, in a private home with a stored account. The tests
 * cover the order of send messages, what reaches the queue, limits on the To and subject fields,
 * the question on closing, the attachment list and layout, the header size label, hover faces, the
 * file chooser, and the compose commands of KestrunWindows. Message boxes never appear:
 * ScriptedMessageBoxes records each box in `shown` and answers from `answers`, which tests fill
 * before the action. Agent starts are recorded by RecordingProcessStarter. closed() flushes
 * deferred deletes, so the QPointer turning null proves a window really went away.
 */
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "ComposeBody.h"
#include "ComposeMailProcessor.h"
#include "DownloadLinkText.h"
#include "EmailAdressValidator.h"
#include "EmailQueue.h"
#include "EventLoop.h"
#include "FileDropList.h"
#include "KestrunWindows.h"
#include "RecordingProcessStarter.h"
#include "ScriptedMessageBoxes.h"
#include "TestEnvironment.h"
#include "WindowCommon.h"
#include "frmCreateEmail.h"
#include "frmFiles.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The exact texts the window shows for each refusal and for the cancel question. The tests compare
// against them word for word.
const QString kNoFiles = QStringLiteral("You have not selected any attachments to send.");
const QString kNoRecipient = QStringLiteral("You must enter a recipient for this e-mail.");
const QString kInvalid = QStringLiteral("'To' field contains an invalid e-mail address.");
const QString kCancel = QStringLiteral("Are you sure you want to cancel this e-mail?");

// A compose window in a private home with a stored account; the queue's
// agent starts are recorded, message boxes answered from a script.
class ComposeTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so `env` exists before its log is used. The comma
    // expression stores and saves the account before EmailQueue is constructed from `settings`.
    ComposeTest()
        : settings(env.log())
        , queue((storeAccount(), settings), env.log())
    {
        // Any agent start the queue makes is recorded here, not run.
        queue.setProcessStarter(starter);
        QDir().mkpath(env.path("files"));
        // `window` is a QPointer, so the destructor and closed() can tell whether the window still
        // exists.
        window = new frmCreateEmail(settings, queue, boxes);
        window->show();
        QApplication::processEvents();
    }

    // delete on a null QPointer does nothing, so a window that has already closed is fine here.
    // The single chooser and the file-dialog hook are reset, so the next test starts without them.
    ~ComposeTest() override
    {
        delete window.data();
        delete frmFiles::Current();
        frmFiles::setFileDialog({});
        QLocale::setDefault(QLocale::c());
    }

    void storeAccount()
    {
        settings.RefreshSettings();
        settings.setUsername(QStringLiteral("ann@mail.test"));
        settings.setPassword(QStringLiteral("secret"));
        settings.SaveSettings();
    }

    QString file(const QString &name, qint64 size = 100)
    {
        // Each file goes under files/, which the constructor created. The default size is 100
        // bytes.
        const QString path = env.path(QStringLiteral("files/") + name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // Large files are sparse: the size is what matters here.
        EXPECT_TRUE(out.resize(size));
        return path;
    }

    void attach(const QStringList &paths)
    {
        for (const QString &path : paths)
            window->processor()->AddAttachment(path);
        // The processor holds the attachments. The view is refreshed afterwards, so the list and
        // header reflect them as a user's action would.
        window->RefreshAttachmentView();
    }

    // Enter, move and drop are sent in that order, as in a real drag, at the target's centre. A
    // widget that refuses the enter event would not get the drop.
    static void drop(QWidget *target, const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        const QPoint at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }

    // Only a press is sent, with no release. The header controls act on the press.
    static void press(QWidget *target)
    {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &down);
    }

    static void escape(QWidget *target)
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto &box : boxes.shown)
            texts << box.text;
        return texts;
    }

    QStringList queuedFiles() const { return QDir(settings.getMailQueueDirectory()).entryList(QDir::Files); }

    // A window that closed itself with deleteLater is destroyed only by the DeferredDelete flush.
    // Until then, the QPointer would still be set.
    bool closed()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }

    TestEnvironment env;
    AppSettings settings;
    EmailQueue queue;
    RecordingProcessStarter starter;
    ScriptedMessageBoxes boxes;
    QPointer<frmCreateEmail> window;
};

} // namespace

TEST_F(ComposeTest, SendMessagesComeInTheDesignedOrder)
{
    struct Case
    {
        const char *what;
        bool withFile;
        QString to;
        QList<MessageBoxService::Answer> answers;
        QStringList shown;
        QString fieldAfter;
        QStringList recipients;   // empty: nothing queued
    };
    // The question the validator asks about an address with special characters, here the
    // apostrophe.
    const QString special = EmailAdressValidator::SpecialCharactersQuestion("o'neil@mail.test");
    const Case cases[] = {
        {"no files, no recipient", false, "", {}, {kNoFiles}, "", {}},
        {"no files", false, "bob@mail.test", {}, {kNoFiles}, "bob@mail.test", {}},
        {"no recipient", true, "", {}, {kNoRecipient}, "", {}},
        {"blanks only", true, "   ", {}, {kNoRecipient}, "   ", {}},
        {"separators only", true, ";;,", {}, {kNoRecipient}, ";;;", {}},
        {"separators rewritten", true, "bob@mail.test, cy@mail.test:dee@mail.test;;", {}, {}, "bob@mail.test; cy@mail.test;dee@mail.test;;",
         {"bob@mail.test", "cy@mail.test", "dee@mail.test"}},
        {"one invalid", true, "bob@mail.test;not an address;cy@mail.test", {}, {kInvalid}, "bob@mail.test;not an address;cy@mail.test", {}},
        {"questioned, No", true, "o'neil@mail.test", {MessageBoxService::Answer::No}, {special, kInvalid}, "o'neil@mail.test", {}},
        {"questioned, Yes", true, "o'neil@mail.test", {MessageBoxService::Answer::Yes}, {special}, "o'neil@mail.test", {"o'neil@mail.test"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh window, so typed text and attachments never carry over.
        delete window.data();
        window = new frmCreateEmail(settings, queue, boxes);
        window->show();
        if (c.withFile)
            attach({file("a.bin")});
        window->textTo->setText(c.to);
        boxes.shown.clear();
        // The answers are consumed in order. Only the questioned cases need one.
        boxes.answers = c.answers;
        const bool sent = window->SendComposedEmail();
        EXPECT_EQ(shownTexts(), c.shown);
        for (const auto &box : boxes.shown) {
            // The special-characters question is left out here. Only the three refusals must be
            // critical boxes titled "Porvalo".
            if (box.text == kNoFiles || box.text == kNoRecipient || box.text == kInvalid) {
                EXPECT_EQ(box.title, "Porvalo");
                EXPECT_EQ(box.icon, MessageBoxService::Icon::Critical);
            }
        }
        EXPECT_EQ(sent, !c.recipients.isEmpty());
        if (c.recipients.isEmpty()) {
            EXPECT_TRUE(queuedFiles().isEmpty());
            // The field is read back after a failed send. For example, ";;," comes back as ";;;",
            // because separators are rewritten even when no address is left.
            EXPECT_EQ(window->textTo->text(), c.fieldAfter) << "the window keeps what was typed";
            EXPECT_FALSE(closed());
        } else {
            ASSERT_EQ(queuedFiles().size(), 1);
            EXPECT_EQ(queue.MostRecentEmail()->get_Recipients(), c.recipients);
            EXPECT_TRUE(closed());
            // Emptying the queue lets the next case's queuedFiles check start from zero.
            queue.RemoveAllEmails();
        }
    }
}

TEST_F(ComposeTest, AFixedAddressIsNotAddedTwiceAndTheBodyCarriesTheLinkFirst)
{
    attach({file("report.pdf", 2048)});
    window->textTo->setText("bob@mail.test; wrong@; cy@mail.test");
    window->textSubject->setText("  Quarterly report  ");
    window->textboxBody->setHtml("<p>Hello <b>Bob</b>,</p><p>see the file.</p>");
    // "wrong@" makes the first send fail. The second send, with the field corrected, must still
    // give each address once.
    EXPECT_FALSE(window->SendComposedEmail());
    window->textTo->setText("bob@mail.test; cy@mail.test");
    EXPECT_TRUE(window->SendComposedEmail());
    ASSERT_TRUE(closed());

    const EmailPtr queued = queue.MostRecentEmail();
    EXPECT_EQ(queued->get_Recipients(), QStringList({"bob@mail.test", "cy@mail.test"}));
    // The subject is stored with its leading and trailing blanks removed.
    EXPECT_EQ(queued->get_Subject(), "Quarterly report");
    EXPECT_EQ(queued->get_EmailSource(), "4");
    const QString link = DownloadLinkText::link(settings.getFileDownloadUrl(), queued->get_ID());
    // The queue stores the body followed by one line end.
    EXPECT_EQ(queued->get_Body(), DownloadLinkText::senderLine("ann@mail.test", 1, link, "Hello Bob,\r\nsee the file.") + "\r\n");
    ASSERT_EQ(starter.starts.size(), 1) << "the processor makes sure the agent runs";
    EXPECT_EQ(starter.starts[0].arguments, QStringList{"-o"});
}

TEST_F(ComposeTest, AFileGoneOrUnreadableBeforeSendIsNamedAndNothingIsQueued)
{
    const QString kept = file("kept.bin"), gone = file("gone.bin");
    attach({kept, gone});
    // The file is removed after it was attached, so the problem only shows up when sending.
    QFile::remove(gone);
    window->textTo->setText("bob@mail.test");
    EXPECT_FALSE(window->SendComposedEmail());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains(gone)) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(queuedFiles().isEmpty());

    // Removed from the list, the rest goes.
    window->ListView1->topLevelItem(1)->setSelected(true);
    // The Delete key removes the selected row, which is row 1, the missing file.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(window->ListView1, &del);
    EXPECT_TRUE(window->SendComposedEmail());
    EXPECT_EQ(queue.MostRecentEmail()->get_Recipients(), QStringList{"bob@mail.test"}) << "named once";
}

TEST_F(ComposeTest, TheToFieldTakes250Characters)
{
    attach({file("a.bin")});
    QString addresses;
    for (int n = 10; n < 22; ++n)
        addresses += QStringLiteral("user%1@example.test;").arg(n);   // 12 x 20 characters
    addresses += QStringLiteral("ab@ex.test");                          // 250 in all
    window->textTo->setText(addresses + QStringLiteral(";zz@example.test"));
    EXPECT_EQ(window->textTo->text(), addresses);
    EXPECT_TRUE(window->SendComposedEmail());
    EXPECT_EQ(queue.MostRecentEmail()->get_Recipients().size(), 13);
}

TEST_F(ComposeTest, CaptionShowsTheSubjectCutAfter25Characters)
{
    EXPECT_EQ(window->windowTitle(), "Create Porvalo e-mail");
    const QString twentyFive = QStringLiteral("abcdefghijklmnopqrstuvwxy");
    window->textSubject->setText(twentyFive);
    // Exactly 25 characters are shown whole. A 26th cuts the caption to 25 characters plus "...".
    EXPECT_EQ(window->windowTitle(), twentyFive);
    window->textSubject->setText(twentyFive + "z");
    EXPECT_EQ(window->windowTitle(), twentyFive + "...");
    EXPECT_EQ(window->textSubject->maxLength(), 150);
}

TEST_F(ComposeTest, ClosingAsksOnlyWhenSomethingWasEntered)
{
    // Nothing was entered, so no question is asked and the window goes away.
    window->close();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(closed()) << "an untouched window closes without a question";

    struct Case
    {
        const char *what;
        std::function<void(frmCreateEmail &)> fill;
        std::function<void(frmCreateEmail &)> close;
    };
    const auto subjectOnly = [](frmCreateEmail &w) { w.textSubject->setText("x"); };
    // Each case fills one field and closes one way. The first answer, Cancel, must keep the
    // window, and the second, Ok, must close it.
    const Case cases[] = {
        {"close box", subjectOnly, [](frmCreateEmail &w) { w.close(); }},
        {"Cancel button", subjectOnly, [](frmCreateEmail &w) { press(w.labelHeaderButton[frmCreateEmail::CancelButton]); }},
        {"Cancel picture", subjectOnly, [](frmCreateEmail &w) { press(w.imageHeaderButton[frmCreateEmail::CancelButton]); }},
        {"Escape in To", subjectOnly, [](frmCreateEmail &w) { escape(w.textTo); }},
        {"Escape in Subject", subjectOnly, [](frmCreateEmail &w) { escape(w.textSubject); }},
        {"Escape in the body", [](frmCreateEmail &w) { w.textboxBody->setPlainText("hi"); },
         [](frmCreateEmail &w) { escape(w.textboxBody); }},
        {"recipient only", [](frmCreateEmail &w) { w.textTo->setText("bob@mail.test"); }, [](frmCreateEmail &w) { w.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window = new frmCreateEmail(settings, queue, boxes);
        window->show();
        c.fill(*window);
        boxes.shown.clear();
        boxes.answers = {MessageBoxService::Answer::Cancel};
        c.close(*window);
        ASSERT_EQ(shownTexts(), QStringList{kCancel});
        EXPECT_EQ(boxes.shown[0].buttons, MessageBoxService::Buttons::OkCancel);
        EXPECT_EQ(boxes.shown[0].title, "Porvalo");
        EXPECT_FALSE(closed()) << "Cancel keeps the window";
        boxes.answers = {MessageBoxService::Answer::Ok};
        c.close(*window);
        EXPECT_TRUE(closed());
    }

    // Files alone count as something entered.
    window = new frmCreateEmail(settings, queue, boxes);
    // A file alone, with no text, is enough to make closing ask the question.
    attach({file("a.bin")});
    boxes.shown.clear();
    window->close();
    EXPECT_EQ(shownTexts(), QStringList{kCancel});
    EXPECT_FALSE(closed());
}

TEST_F(ComposeTest, TheListAppearsWithTheFirstFileAndGoesWithTheLast)
{
    // The rows follow this locale, but the header label still reads "1.5 MB" with a point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_FALSE(window->ListView1->isVisible());
    const int fullBody = window->textboxBody->height();

    QDir().mkpath(env.path("files/folder"));
    const QString a = file("a.bin", 524288), b = file("b.bin", 1048576);
    // Of the four dropped paths, only the two existing files are kept: the folder and the missing
    // path are skipped. 0.5 MB + 1 MB gives "1.5 MB".
    drop(window->textboxBody->viewport(), {env.path("files/folder"), a, env.path("files/missing"), b});
    EXPECT_TRUE(window->textboxBody->toPlainText().isEmpty()) << "files do not become text";
    ASSERT_TRUE(window->ListView1->isVisible());
    EXPECT_EQ(window->ListView1->paths(), QStringList({a, b}));
    EXPECT_EQ(window->labelHeaderButton[1]->text(), " Porvalo: 2 files, 1.5 MB");
    EXPECT_EQ(window->ListView1->topLevelItem(0)->text(1), "0,5 MB") << "rows in the user's format";
    // The list takes its height from the body, and it sits TwipsToPixels(30) below the body's
    // bottom edge.
    EXPECT_EQ(window->textboxBody->height(), fullBody - window->ListView1->height());
    EXPECT_EQ(window->ListView1->y(), window->textboxBody->geometry().bottom() + 1 + WindowCommon::TwipsToPixels(30));

    // Dropping the same file again adds a third row, so a path may appear twice.
    drop(window->ListView1->viewport(), {a});
    EXPECT_EQ(window->ListView1->topLevelItemCount(), 3);

    // Removing every row hides the list and gives the body its full height back.
    window->ListView1->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(window->ListView1, &del);
    EXPECT_FALSE(window->ListView1->isVisible());
    EXPECT_EQ(window->processor()->GetEmail()->NumberOfAttachments(), 0);
    EXPECT_EQ(window->labelHeaderButton[1]->text(), " Porvalo: 0 files, 0.0 MB");
    EXPECT_EQ(window->textboxBody->height(), fullBody);
}

TEST_F(ComposeTest, HeaderSizeDropsItsDecimalAbove1000Megabytes)
{
    struct Case
    {
        qint64 bytes;
        QString label;
    };
    // 1048576000 bytes is exactly 1000 MB and keeps its decimal. One byte more is above 1000 MB
    // and drops it. 5 << 30 bytes is 5120 MB.
    const Case cases[] = {
        {1048576000, " Porvalo: 1 files, 1.000.0 MB"},
        {1048576001, " Porvalo: 1 files, 1.000 MB"},
        {5LL << 30, " Porvalo: 1 files, 5.120 MB"},
    };
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        // Clearing the attachments between cases keeps the header at one file.
        window->processor()->RemoveAllAttachments();
        attach({file(QStringLiteral("big%1.bin").arg(c.bytes), c.bytes)});
        EXPECT_EQ(window->labelHeaderButton[1]->text(), c.label);
        EXPECT_EQ(window->processor()->GetEmail()->Size(), c.bytes);
    }
}

TEST_F(ComposeTest, LayoutFollowsTheWindow)
{
    // A resize below the minimum is clamped, so the window keeps 267 × 267.
    window->resize(100, 100);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(267, 267)) << "4000 twips at least";

    window->resize(800, 600);
    QApplication::processEvents();
    using WindowCommon::TwipsToPixels;
    // Header images and the three fields are laid out from the right edge of the 800-pixel window.
    EXPECT_EQ(window->imageHeaderLeft->width(), 800 - TwipsToPixels(350));
    EXPECT_EQ(window->imageHeaderRight->x(), 800 - TwipsToPixels(250));
    for (QWidget *field : {static_cast<QWidget *>(window->textTo), static_cast<QWidget *>(window->textSubject),
                           static_cast<QWidget *>(window->textboxBody)})
        EXPECT_EQ(field->geometry().right() + 1, 800 - TwipsToPixels(130));
    EXPECT_EQ(window->StatusBarCreateEmail->width(), 800);
    EXPECT_EQ(window->StatusBarCreateEmail->geometry().bottom(), 599);
    EXPECT_LT(window->textboxBody->geometry().bottom(), window->StatusBarCreateEmail->y());

    QStringList four;
    for (int n = 0; n < 4; ++n)
        four << file(QStringLiteral("f%1.bin").arg(n));
    attach(four);
    const int sizeColumn = window->ListView1->columnWidth(1);
    EXPECT_EQ(window->ListView1->columnWidth(0), window->ListView1->width() - sizeColumn - TwipsToPixels(90));
    // With a fifth row, the name column loses a further TwipsToPixels(250) of width.
    attach({file("f4.bin")});
    EXPECT_EQ(window->ListView1->columnWidth(0),
              window->ListView1->width() - sizeColumn - TwipsToPixels(90) - TwipsToPixels(250));
    EXPECT_LT(window->ListView1->geometry().bottom(), window->StatusBarCreateEmail->y());
}

TEST_F(ComposeTest, HeaderButtonsShowTheirHoverFaceUntilThePointerLeaves)
{
    QPoint pointer(100, 100);
    // The window reads the pointer position through this function, so the test moves the "pointer"
    // by changing `pointer`.
    window->setCursorSource([&pointer] { return pointer; });
    for (int i = 0; i < frmCreateEmail::kHeaderButtons; ++i)
        EXPECT_FALSE(window->showsHoverFace(i));

    // The event's global point (105, 105) matches the pointer near (100, 100), so the button
    // counts as hovered.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(105, 105), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->labelHeaderButton[0], &move);
    EXPECT_TRUE(window->showsHoverFace(0));
    const qint64 hoverFace = window->imageHeaderButton[0]->pixmap().cacheKey();
    QApplication::sendEvent(window->imageHeaderButton[2], &move);
    EXPECT_FALSE(window->showsHoverFace(0)) << "one button at a time";
    EXPECT_TRUE(window->showsHoverFace(2));
    // Button 0's picture is no longer the hover face it showed a moment ago.
    EXPECT_NE(window->imageHeaderButton[0]->pixmap().cacheKey(), hoverFace);
    // A 250 ms timer keeps checking the pointer while a hover face is shown.
    EXPECT_TRUE(window->timerMenuResetter->isActive());
    EXPECT_EQ(window->timerMenuResetter->interval(), 250);

    // Moved along one axis only: still over the row of buttons.
    pointer = QPoint(140, 100);
    // The pointer moved only along x, so after 400 ms of timer checks, button 2 still shows its
    // hover face.
    runUntil([] { return false; }, 400);
    EXPECT_TRUE(window->showsHoverFace(2));
    pointer = QPoint(300, 300);
    // At (300, 300), the timer clears the face within 2 s and then stops.
    ASSERT_TRUE(runUntil([&] { return !window->showsHoverFace(2); }, 2000));
    EXPECT_FALSE(window->timerMenuResetter->isActive());
}

TEST_F(ComposeTest, TheAttachmentButtonOpensTheChooserForThisWindow)
{
    const QString a = file("a.bin"), b = file("b.bin");
    // The hook replaces the real file dialog and returns both paths whenever the chooser asks.
    frmFiles::setFileDialog([&](QWidget *, const QString &, const QString &, const QString &) {
        return QStringList{a, b};
    });
    // A press on the header label opens the single chooser. frmFiles::Current returns it.
    press(window->labelHeaderButton[frmCreateEmail::AttachmentButton]);
    frmFiles *chooser = frmFiles::Current();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->processor(), window->processor());

    // A second compose window hands the one chooser its own processor.
    QPointer<frmCreateEmail> second = new frmCreateEmail(settings, queue, boxes);
    // The picture of a second window's button reuses the same chooser and rebinds it to that
    // window's processor.
    press(second->imageHeaderButton[frmCreateEmail::AttachmentButton]);
    EXPECT_EQ(frmFiles::Current(), chooser);
    EXPECT_EQ(chooser->processor(), second->processor());
    delete second.data();

    // Pressing the first window's button again gives the chooser back its processor before files
    // are added.
    press(window->labelHeaderButton[frmCreateEmail::AttachmentButton]);
    chooser->cmdAdd->click();
    chooser->cmdOk->click();
    // OK closes the chooser with a deferred delete, so flushing it makes Current return null.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmFiles::Current(), nullptr);
    EXPECT_TRUE(window->ListView1->isVisible());
    EXPECT_EQ(window->ListView1->paths(), QStringList({a, b}));
    // Two files of 100 bytes each round to "0.0 MB".
    EXPECT_EQ(window->labelHeaderButton[1]->text(), " Porvalo: 2 files, 0.0 MB");
}

TEST_F(ComposeTest, RendersWithThreeFilesAndTheInvalidAddressMessage)
{
    window->resize(720, 520);
    window->textTo->setText("bob@example.com; carol@example");
    window->textSubject->setText("Holiday pictures and the video");
    window->textboxBody->setHtml("<p>Hi Bob,</p><p>here are the pictures and the video from the trip.</p><p>Ann</p>");
    // The sizes are 700 MB, 50 MB and 30 kB, shown together as "750.0 MB".
    attach({file("Holiday video.mov", 734003200), file("Pictures.zip", 52428800), file("Route.gpx", 30720)});
    QApplication::processEvents();
    EXPECT_EQ(window->labelHeaderButton[1]->text(), " Porvalo: 3 files, 750.0 MB");
    EXPECT_FALSE(window->imageHeaderLeft->pixmap().isNull()) << "the header is beside the program";
    for (int i = 0; i < frmCreateEmail::kHeaderButtons; ++i) {
        EXPECT_FALSE(window->imageHeaderButton[i]->pixmap().isNull());
        // The label's text fits on its face.
        EXPECT_LE(window->labelHeaderButton[i]->sizeHint().width(), window->labelHeaderButton[i]->width());
    }
    const QString folder = qEnvironmentVariable("PORVALO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        window->grab().save(folder + "/compose.png");

    // Send shows the message; a real box drawn over the window shows how it looks.
    EXPECT_FALSE(window->SendComposedEmail());
    // "carol@example" is refused as an invalid address.
    EXPECT_EQ(shownTexts(), QStringList{kInvalid});
    // The scripted box draws nothing, so a real QMessageBox is shown only to be painted into the
    // screenshot.
    QMessageBox box(QMessageBox::Critical, "Porvalo", kInvalid, QMessageBox::Ok, window);
    box.show();
    QApplication::processEvents();
    if (!folder.isEmpty()) {
        QImage scene = window->grab().toImage();
        const QImage message = box.grab().toImage();
        QPainter painter(&scene);
        // The box is centred on the window and framed with one dark gray pixel on each side.
        const QPoint at((scene.width() - message.width()) / 2, (scene.height() - message.height()) / 2);
        painter.fillRect(QRect(at, message.size()).adjusted(-1, -1, 1, 1), Qt::darkGray);
        painter.drawImage(at, message);
        painter.end();
        scene.save(folder + "/compose-invalid-address.png");
    }
}

TEST_F(ComposeTest, TheTrayMenuOpensANewWindowEachTimeTheCommandKeepsOne)
{
    ApplicationLog &log = env.log();
    KestrunWindows windows(settings, log, boxes);
    // Counts the visible top-level compose windows, whoever opened them.
    auto composeWindows = [] {
        QList<frmCreateEmail *> open;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *compose = qobject_cast<frmCreateEmail *>(widget); compose && compose->isVisible())
                open.append(compose);
        }
        return open;
    };
    // The fixture's own window is part of `before`.
    const qsizetype before = composeWindows().size();
    windows.createCompose();
    windows.createCompose();
    EXPECT_EQ(composeWindows().size(), before + 2);
    // showCompose keeps one window of its own, so calling it twice adds only one window.
    windows.showCompose();
    windows.showCompose();
    EXPECT_EQ(composeWindows().size(), before + 3) << "the command shows its one window";
    const QList<frmCreateEmail *> open = composeWindows();
    for (frmCreateEmail *compose : open) {
        // Every compose window except the fixture's is closed.
        if (compose != window)
            compose->close();
    }
    ASSERT_FALSE(closed()) << "the test's own window stays";
    EXPECT_EQ(composeWindows().size(), 1);
    // Once its window is closed, showCompose opens a new one.
    windows.showCompose();
    EXPECT_EQ(composeWindows().size(), 2) << "a closed one is opened afresh";
    for (frmCreateEmail *compose : composeWindows()) {
        // The windows opened here are deleted, so they do not outlive the test.
        if (compose != window)
            delete compose;
    }
}
