/*
 * Builds and runs a compose window with a picture header holding three hover-sensitive buttons
 * (send, attach, cancel), To and Subject fields, a body editor and a file list that shows only
 * while attachments exist. The window keeps no attachment list of its own: the
 * ComposeMailProcessor holds the e-mail. RefreshAttachmentView redraws the header count and the
 * list from it after drops, deletions, the chooser closing or the window being activated. Send
 * checks fields and files, hands recipients, subject and body to the processor, queues the e-mail
 * and closes. Each close passes ConfirmClose, and an accepted close deletes the window.
 */
#include "frmCreateEmail.h"

#include "AppError.h"
#include "AppSettings.h"
#include "ComposeBody.h"
#include "ComposeMailProcessor.h"
#include "Email.h"
#include "EmailAdressValidator.h"
#include "EmailAttachment.h"
#include "FileChoice.h"
#include "FileDropList.h"
#include "MessageBoxService.h"
#include "ProgramLocation.h"
#include "WindowCommon.h"
#include "frmFiles.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

namespace {

using WindowCommon::TwipsToPixels;

// Title of every message box this window shows, through error and ConfirmClose.
const QString kTitle = QStringLiteral("Porvalo");

// Designer geometry in pixels.
constexpr int kHeaderHeight = 64;
constexpr int kButtonTop = 16;
constexpr int kButtonLeft = 8;
constexpr int kButtonGap = 6;
constexpr int kButtonSymbolWidth = 32;
constexpr int kFieldLeft = 70;
constexpr int kLabelLeft = 10;
constexpr int kToTop = 76;
constexpr int kSubjectTop = 106;
constexpr int kFieldHeight = 24;
constexpr int kBodyLeft = 10;
constexpr int kBodyTop = 138;
constexpr int kListHeight = 120;
constexpr int kSizeColumnWidth = 80;
constexpr int kStatusBarHeight = 22;
constexpr int kDefaultWidth = 680;
constexpr int kDefaultHeight = 540;

// The layout's settled distances, in twips.
constexpr int kHeaderLeftShortOfEdge = 350;
constexpr int kHeaderRightFromEdge = 250;
constexpr int kFieldRightMargin = 130;
constexpr int kBodyBottomMargin = 800;
constexpr int kListGap = 30;
constexpr int kFirstColumnMargin = 90;
constexpr int kScrollBarRoom = 250;
// The bottom margin counts the caption bar, which is outside a Qt widget's height.
constexpr int kCaptionTwips = 300;

// The only code HandleKey acts on; keyPressEvent and eventFilter turn Qt::Key_Escape into it and
// any other key into 0.
constexpr int kEscape = 27;

// Indexed by HeaderButton value, then 0 for the normal face and 1 for the hover face, the same
// layout as m_headerPictures.
const char *const kPictures[frmCreateEmail::kHeaderButtons][2] = {
    {"button_send.gif", "button_send_over.gif"},
    {"button_attachment.gif", "button_attachment_over.gif"},
    {"button_cancel.gif", "button_cancel_over.gif"},
};

QString pictureFolder()
{
    return ProgramLocation::directory() + QStringLiteral("/recources/createemail/");
}

// The header's size text: MB with one decimal up to 1000 MB, none above, a
// point for every comma of the user's number format.
QString headerSize(qint64 bytes)
{
    // Example: 1572864 bytes is 1.5 MB and shows as 1.5 even where the locale writes 1,5;
    // 2147483648 bytes is 2048 MB, above 1000, so it shows with no decimals, and a comma group
    // separator such as 2,048 also becomes 2.048.
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    QString text = QLocale().toString(megabytes, 'f', megabytes <= 1000.0 ? 1 : 0);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

// A subject goes into the queue file as one line.
QString oneLine(QString text)
{
    // Each CR and each LF becomes its own space, so a CRLF pair leaves two spaces: "a\r\nb" gives
    // "a  b".
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

// The cursor source starts as the real pointer position; setCursorSource can replace it, and hover
// tracking reads the pointer only through it.
frmCreateEmail::frmCreateEmail(AppSettings &settings, EmailQueue &queue, MessageBoxService &messageBoxes,
                               QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_settings(settings)
    , m_messageBoxes(messageBoxes)
    , m_objMailProcessor(std::make_shared<ComposeMailProcessor>(settings, queue))
    , m_cursorPosition([] { return QCursor::pos(); })
{
    setObjectName(QStringLiteral("frmCreateEmail"));
    // Because of this attribute, close() ends in deletion once closeEvent accepts, so no raw
    // pointer to the window may be used after its close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Create Porvalo e-mail"));
    setMinimumSize(TwipsToPixels(kMinimumSizeTwips), TwipsToPixels(kMinimumSizeTwips));

    imageHeaderLeft = new QLabel(this);
    imageHeaderLeft->setObjectName(QStringLiteral("imageHeaderLeft"));
    imageHeaderLeft->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imageHeaderRight = new QLabel(this);
    imageHeaderRight->setObjectName(QStringLiteral("imageHeaderRight"));
    imageHeaderRight->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The middle text is only the attachment button's caption before the first refresh;
    // RefreshAttachmentView rewrites it with the real count and size.
    const QString texts[kHeaderButtons] = {QStringLiteral("Send"), QStringLiteral("Porvalo: 0 files, 0.0 MB"),
                                           QStringLiteral("Cancel")};
    for (int i = 0; i < kHeaderButtons; ++i) {
        imageHeaderButton[i] = new QLabel(this);
        imageHeaderButton[i]->setObjectName(QStringLiteral("imageHeaderButton%1").arg(i));
        labelHeaderButton[i] = new QLabel(texts[i], this);
        labelHeaderButton[i]->setObjectName(QStringLiteral("labelHeaderButton%1").arg(i));
        labelHeaderButton[i]->setAttribute(Qt::WA_TranslucentBackground);
        labelHeaderButton[i]->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        // Symbol and caption both get tracking, a pointing cursor and this window's filter, so
        // hovering or clicking either part acts on the same button through eventFilter.
        for (QLabel *part : {imageHeaderButton[i], labelHeaderButton[i]}) {
            part->setMouseTracking(true);
            part->setCursor(Qt::PointingHandCursor);
            part->installEventFilter(this);
        }
    }

    labelTo = new QLabel(QStringLiteral("To:"), this);
    textTo = new QLineEdit(this);
    textTo->setObjectName(QStringLiteral("textTo"));
    textTo->setMaxLength(250);
    labelSubject = new QLabel(QStringLiteral("Subject:"), this);
    textSubject = new QLineEdit(this);
    textSubject->setObjectName(QStringLiteral("textSubject"));
    textSubject->setMaxLength(150);
    textboxBody = new ComposeBody(this);
    ListView1 = new FileDropList(this);
    // The list stays hidden until RefreshAttachmentView finds at least one attachment; while it is
    // hidden, LayoutControls gives its height to the body.
    ListView1->hide();
    ListView1->header()->setStretchLastSection(false);
    ListView1->setColumnWidth(FileDropList::SizeColumn, kSizeColumnWidth);
    // The full path stays with each row; the list has no room to show it.
    ListView1->setColumnHidden(FileDropList::FilePathColumn, true);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StatusBarCreateEmail = new QStatusBar(this);
    StatusBarCreateEmail->setObjectName(QStringLiteral("StatusBarCreateEmail"));
    timerMenuResetter = new QTimer(this);
    timerMenuResetter->setObjectName(QStringLiteral("timerMenuResetter"));
    // Hover faces are rechecked every 250 ms; HoverHeaderButton restarts the timer on each hover
    // event.
    timerMenuResetter->setInterval(250);

    // Labels end 4 pixels before the field column at kFieldLeft; only the fields' positions are
    // set here, and LayoutControls sizes them.
    labelTo->setGeometry(kLabelLeft, kToTop, kFieldLeft - kLabelLeft - 4, kFieldHeight);
    labelSubject->setGeometry(kLabelLeft, kSubjectTop, kFieldLeft - kLabelLeft - 4, kFieldHeight);
    textTo->move(kFieldLeft, kToTop);
    textSubject->move(kFieldLeft, kSubjectTop);
    textboxBody->move(kBodyLeft, kBodyTop);
    setTabOrder(textTo, textSubject);
    setTabOrder(textSubject, textboxBody);
    setTabOrder(textboxBody, ListView1);
    // Filtered so that Escape typed in any of the three fields closes the window through
    // HandleKey.
    for (QWidget *field : {static_cast<QWidget *>(textTo), static_cast<QWidget *>(textSubject),
                           static_cast<QWidget *>(textboxBody)})
        field->installEventFilter(this);

    connect(textSubject, &QLineEdit::textChanged, this, [this](const QString &subject) {
        // Example: a 30-character subject titles the window with its first 25 characters plus
        // "...", while a 25-character subject shows whole.
        setWindowTitle(subject.size() > 25 ? subject.left(25) + QStringLiteral("...") : subject);
    });
    // Drops on the list and drops on the body take the same path and end in a refresh.
    connect(ListView1, &FileDropList::filesDropped, this, [this](const QStringList &paths) { AddDroppedFiles(paths); });
    connect(textboxBody, &ComposeBody::filesDropped, this, [this](const QStringList &paths) { AddDroppedFiles(paths); });
    // Delete in the list rebuilds the processor's attachments from the rows that remain.
    connect(ListView1, &FileDropList::deletePressed, this, [this] { RemoveSelectedAttachments(); });
    connect(timerMenuResetter, &QTimer::timeout, this, [this] { timerMenuResetter_Timer(); });

    // Load.
    LoadHeaderPictures();
    // Pictures are loaded before layout because LayoutControls samples m_headerStrip for the
    // header colour, and the default size is set first so the fields fill that size.
    resize(kDefaultWidth, kDefaultHeight);
    LayoutControls();
    ResetHeaderButtons();
    textTo->setFocus();
}

frmCreateEmail::~frmCreateEmail() = default;

// Loads both faces of each button and the two header pictures from the program's picture folder,
// then places the buttons left to right using each normal face's size.
void frmCreateEmail::LoadHeaderPictures()
{
    const QString folder = pictureFolder();
    for (int i = 0; i < kHeaderButtons; ++i) {
        for (int look = 0; look < 2; ++look)
            m_headerPictures[i][look] = QPixmap(folder + QLatin1String(kPictures[i][look]));
    }
    m_headerStrip = QImage(folder + QStringLiteral("header-left.jpg"));
    imageHeaderLeft->setPixmap(QPixmap::fromImage(m_headerStrip));
    imageHeaderRight->setPixmap(QPixmap(folder + QStringLiteral("header-right.gif")));

    // The buttons stand side by side on the header, each label right of its symbol.
    int left = kButtonLeft;
    for (int i = 0; i < kHeaderButtons; ++i) {
        QSize size = m_headerPictures[i][0].size();
        // A picture that failed to load has an empty size. Fallbacks of 96 by 32, or 236 by 32 for
        // the attachment button, keep the row laid out; with all three missing, the buttons start
        // at 8, 110 and 352 pixels.
        if (size.isEmpty())
            size = QSize(i == AttachmentButton ? 236 : 96, 32);
        imageHeaderButton[i]->setGeometry(left, kButtonTop, size.width(), size.height());
        // The caption starts 32 pixels into the button, past the symbol, and stops 4 pixels short
        // of the button's right edge.
        labelHeaderButton[i]->setGeometry(left + kButtonSymbolWidth, kButtonTop, size.width() - kButtonSymbolWidth - 4,
                                          size.height());
        left += size.width() + kButtonGap;
    }
}

// Shows every button's normal face and clears all hover flags; it runs at start, before a new
// hover face is shown and when the timer sees the pointer move on.
void frmCreateEmail::ResetHeaderButtons()
{
    for (int i = 0; i < kHeaderButtons; ++i) {
        imageHeaderButton[i]->setPixmap(m_headerPictures[i][0]);
        m_showsHover[i] = false;
    }
}

void frmCreateEmail::HoverHeaderButton(int index)
{
    // Stopping and starting restarts the interval, so the first check comes 250 ms after the
    // latest hover event.
    timerMenuResetter->stop();
    timerMenuResetter->start();
    m_lastHoverPosition = m_cursorPosition();
    // Only a change of button repaints; repeated move events over the same button leave the faces
    // alone.
    if (!m_showsHover[index]) {
        ResetHeaderButtons();
        imageHeaderButton[index]->setPixmap(m_headerPictures[index][1]);
        m_showsHover[index] = true;
    }
}

// Resets only when both coordinates differ from the last hover position. A pointer that moved
// along one axis only keeps the timer running and is checked again on the next tick.
void frmCreateEmail::timerMenuResetter_Timer()
{
    const QPoint now = m_cursorPosition();
    if (now.x() != m_lastHoverPosition.x() && now.y() != m_lastHoverPosition.y()) {
        ResetHeaderButtons();
        timerMenuResetter->stop();
    }
}

void frmCreateEmail::HeaderButtonClick(int index)
{
    switch (index) {
    case SendButton:
        SendComposedEmail();
        break;
    case AttachmentButton: {
        // Show may return null, and then nothing is connected; UniqueConnection stops a chooser
        // that is handed back again from adding a second refresh on its destruction.
        frmFiles *chooser = frmFiles::Show(m_objMailProcessor, m_settings, &m_messageBoxes);
        // Files chosen there show here as soon as the chooser closes, even when
        // this window is not activated afterwards.
        if (chooser)
            connect(chooser, &QObject::destroyed, this, &frmCreateEmail::RefreshAttachmentView, Qt::UniqueConnection);
        break;
    }
    case CancelButton:
        // close() passes through closeEvent and ConfirmClose, so the user can still refuse the
        // cancel.
        close();
        break;
    default:
        break;
    }
}

// Reads the e-mail from the processor on every call, so the view follows changes made anywhere;
// the list is cleared and rebuilt, never patched, and any exception leaves the view as it was.
void frmCreateEmail::RefreshAttachmentView()
{
    try {
        const EmailPtr email = m_objMailProcessor->GetEmail();
        const qint64 size = email->Size();
        // Example: an e-mail with two attachments whose Size is 3145728 bytes shows "2 files, 3.0
        // MB" after the leading name.
        labelHeaderButton[AttachmentButton]->setText(QStringLiteral(" Porvalo: ")
                                                     + QString::number(email->NumberOfAttachments())
                                                     + QStringLiteral(" files, ") + headerSize(size)
                                                     + QStringLiteral(" MB"));
        if (email->NumberOfAttachments() > 0) {
            // AddAttachmentRow runs processEvents, which can deliver a close that deletes this
            // window; the QPointer then turns null and the loop leaves before touching any member.
            QPointer<frmCreateEmail> self(this);
            ListView1->clear();
            for (const EmailAttachmentPtr &attachment : email->get_attachments()) {
                AddAttachmentRow(*attachment);
                if (!self)
                    return;
            }
            ListView1->show();
        } else {
            ListView1->hide();
        }
        // Runs on both branches because showing or hiding the list changes the body's height.
        LayoutControls();
    } catch (...) {
        // A refresh is only a view of the e-mail; the next one tries again.
    }
}

void frmCreateEmail::AddAttachmentRow(EmailAttachment &attachment)
{
    // The hidden path column keeps each file's full path with its row, and
    // RemoveSelectedAttachments reads it back; the tooltip shows the same path.
    QTreeWidgetItem *row = ListView1->addRow(attachment.get_Filename(), FileChoice::RowSize(attachment.get_Size()),
                                             attachment.get_FilePath());
    row->setToolTip(FileDropList::FilenameColumn, attachment.get_FilePath());
    // Lets the window repaint between rows when many files are listed.
    QCoreApplication::processEvents();
}

void frmCreateEmail::RemoveSelectedAttachments()
{
    // The remaining rows become the new attachment set: everything is removed from the processor,
    // then each surviving row's path is added again in list order.
    ListView1->removeSelectedRows();
    m_objMailProcessor->RemoveAllAttachments();
    for (const QString &path : ListView1->paths())
        m_objMailProcessor->AddAttachment(path);
    RefreshAttachmentView();
}

void frmCreateEmail::AddDroppedFiles(const QStringList &paths)
{
    try {
        // Paths that fail IsAttachableFile are skipped without a message; an exception from
        // AddAttachment ends the loop and keeps the files added before it.
        for (const QString &path : paths) {
            if (FileChoice::IsAttachableFile(path))
                m_objMailProcessor->AddAttachment(path);
        }
    } catch (...) {
    }
    // Runs even after an exception, so whatever was attached shows.
    RefreshAttachmentView();
}

void frmCreateEmail::error(const QString &text)
{
    m_messageBoxes.show(text, MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Critical, kTitle);
}

bool frmCreateEmail::attachmentsStillThere()
{
    // Skips null entries and stops at the first attachment that fails IsAttachableFile. A missing
    // file and one that exists but fails get different messages.
    const EmailPtr email = m_objMailProcessor->GetEmail();
    for (const EmailAttachmentPtr &attachment : email->get_attachments()) {
        if (!attachment)
            continue;
        const QString path = attachment->get_FilePath();
        if (FileChoice::IsAttachableFile(path))
            continue;
        const bool exists = QFileInfo::exists(path);
        error((exists ? QStringLiteral("The file %1 cannot be read.") : QStringLiteral("The file %1 no longer exists."))
                  .arg(path)
              + QStringLiteral("\r\nRemove it from the attachments or choose it again."));
        return false;
    }
    return true;
}

bool frmCreateEmail::SendComposedEmail()
{
    // Checks run in order and stop at the first failure with one message: no attachments, an empty
    // To field, each address in turn, then the files.
    const EmailPtr email = m_objMailProcessor->GetEmail();
    bool failed = false;
    QStringList recipients;
    if (email->NumberOfAttachments() == 0) {
        error(QStringLiteral("You have not selected any attachments to send."));
        failed = true;
    } else if (textTo->text().trimmed().isEmpty()) {
        error(QStringLiteral("You must enter a recipient for this e-mail."));
        failed = true;
    } else {
        QString to = textTo->text();
        to.replace(QLatin1Char(','), QLatin1Char(';'));
        to.replace(QLatin1Char(':'), QLatin1Char(';'));
        textTo->setText(to);
        for (const QString &piece : to.split(QLatin1Char(';'))) {
            const QString address = piece.trimmed();
            // Empty pieces from doubled or trailing separators are skipped; the first invalid
            // address stops the loop.
            if (address.isEmpty())
                continue;
            if (!EmailAdressValidator::ValidateEmailAddress(address, 2, m_messageBoxes)) {
                error(QStringLiteral("'To' field contains an invalid e-mail address."));
                failed = true;
                break;
            }
            recipients.append(address);
        }
        // Separators alone name nobody.
        if (!failed && recipients.isEmpty()) {
            error(QStringLiteral("You must enter a recipient for this e-mail."));
            failed = true;
        }
    }
    if (failed || !attachmentsStillThere())
        return false;

    // Only a send that will go ahead hands over the recipients, so a second
    // Send after a correction does not name anyone twice.
    for (const QString &address : std::as_const(recipients))
        m_objMailProcessor->AddRecipient(address);
    // The subject is trimmed and flattened onto one line; the body comes from plainTextToSend.
    m_objMailProcessor->setSubject(oneLine(textSubject->text().trimmed()));
    m_objMailProcessor->setBody(textboxBody->plainTextToSend());
    // Only AppError is caught; its description, source and number go into the message, and the
    // window stays open.
    try {
        m_objMailProcessor->PrepareSendEmail();
    } catch (const AppError &problem) {
        error(QStringLiteral("The e-mail could not be queued: %1 (%2, %3)")
                  .arg(problem.description(), problem.source())
                  .arg(problem.number()));
        return false;
    }
    // Set before close so ConfirmClose lets the window go without asking.
    m_bolSent = true;
    close();
    return true;
}

// Asks only when something was entered: text in any of the three fields, or an e-mail whose Size
// is above zero. If Size throws, the fields alone decide.
bool frmCreateEmail::ConfirmClose()
{
    if (m_bolSent)
        return true;
    bool touched = !textboxBody->toPlainText().isEmpty() || !textSubject->text().isEmpty() || !textTo->text().isEmpty();
    try {
        touched = touched || m_objMailProcessor->GetEmail()->Size() > 0;
    } catch (...) {
    }
    if (!touched)
        return true;
    return m_messageBoxes.show(QStringLiteral("Are you sure you want to cancel this e-mail?"),
                               MessageBoxService::Buttons::OkCancel, MessageBoxService::Icon::Question, kTitle)
           == MessageBoxService::Answer::Ok;
}

// Returns true when it handled the key; only kEscape is handled, by closing.
bool frmCreateEmail::HandleKey(int keyCode)
{
    if (keyCode != kEscape)
        return false;
    close();
    return true;
}

// Places everything from the current size, raised to kMinimumSizeTwips each way; exceptions are
// swallowed so that a resize never fails.
void frmCreateEmail::LayoutControls()
{
    try {
        using WindowCommon::TwipsToPixels;
        // The minimum size keeps the window at 4000 by 4000 twips or more.
        const int width = qMax(this->width(), TwipsToPixels(kMinimumSizeTwips));
        const int height = qMax(this->height(), TwipsToPixels(kMinimumSizeTwips));

        // The left strip ends kHeaderLeftShortOfEdge twips before the right edge, and the right
        // picture fills the last kHeaderRightFromEdge twips.
        imageHeaderLeft->setGeometry(0, 0, width - TwipsToPixels(kHeaderLeftShortOfEdge), kHeaderHeight);
        // The rest of the header takes the colour where the strip is cut.
        const int cut = qBound(0, imageHeaderLeft->width() - 1, m_headerStrip.width() - 1);
        // The colour is sampled at half height in the strip's last visible column, clamped inside
        // the image; paintEvent fills the header band with it. A strip that did not load falls
        // back to the palette's dark colour.
        m_headerColour = m_headerStrip.isNull() ? palette().color(QPalette::Dark)
                                                : m_headerStrip.pixelColor(cut, m_headerStrip.height() / 2);
        imageHeaderRight->setGeometry(width - TwipsToPixels(kHeaderRightFromEdge), 0,
                                      TwipsToPixels(kHeaderRightFromEdge), kHeaderHeight);
        // Raised after the header pictures are placed, so the buttons stay on top of them.
        for (int i = 0; i < kHeaderButtons; ++i) {
            imageHeaderButton[i]->raise();
            labelHeaderButton[i]->raise();
        }

        const int margin = TwipsToPixels(kFieldRightMargin);
        textTo->resize(qMax(0, width - kFieldLeft - margin), kFieldHeight);
        textSubject->resize(qMax(0, width - kFieldLeft - margin), kFieldHeight);
        const int bodyWidth = qMax(0, width - kBodyLeft - margin);
        // The caption allowance is added because the twips bottom margin counts the caption bar,
        // which the widget's height does not include.
        int bodyHeight = height + TwipsToPixels(kCaptionTwips) - (kBodyTop + TwipsToPixels(kBodyBottomMargin));
        // isVisibleTo(this) tests the list's own shown state, so the test holds even before the
        // window itself is on screen.
        if (ListView1->isVisibleTo(this)) {
            bodyHeight -= kListHeight;
            textboxBody->setGeometry(kBodyLeft, kBodyTop, bodyWidth, qMax(0, bodyHeight));
            ListView1->setGeometry(kBodyLeft, kBodyTop + qMax(0, bodyHeight) + TwipsToPixels(kListGap), bodyWidth,
                                   kListHeight);
            // The name column gets what the size column and margin leave; from 5 rows on, it also
            // leaves room for a vertical scroll bar, and a negative result becomes 0.
            int first = ListView1->width() - ListView1->columnWidth(FileDropList::SizeColumn)
                        - TwipsToPixels(kFirstColumnMargin);
            if (ListView1->topLevelItemCount() >= 5)
                first -= TwipsToPixels(kScrollBarRoom);
            ListView1->setColumnWidth(FileDropList::FilenameColumn, qMax(0, first));
        } else {
            textboxBody->setGeometry(kBodyLeft, kBodyTop, bodyWidth, qMax(0, bodyHeight));
        }
        StatusBarCreateEmail->setGeometry(0, height - kStatusBarHeight, width, kStatusBarHeight);
    } catch (...) {
    }
}

void frmCreateEmail::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Activation triggers a refresh so that attachment changes made elsewhere, such as in the
    // chooser, show when the user returns.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RefreshAttachmentView();
}

void frmCreateEmail::closeEvent(QCloseEvent *event)
{
    // A refused close keeps the window; an accepted one stops the timer before the deletion that
    // WA_DeleteOnClose brings.
    if (!ConfirmClose()) {
        event->ignore();
        return;
    }
    timerMenuResetter->stop();
    event->accept();
}

void frmCreateEmail::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event->key() == Qt::Key_Escape ? kEscape : 0))
        return;
    QWidget::keyPressEvent(event);
}

void frmCreateEmail::paintEvent(QPaintEvent *)
{
    // The strip behind the header pictures, so the gap between them is header too.
    QPainter painter(this);
    // m_headerColour comes from the last LayoutControls, which the constructor runs before the
    // first paint.
    painter.fillRect(QRect(0, 0, width(), kHeaderHeight), m_headerColour);
}

void frmCreateEmail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

// For header parts, entering or moving shows the hover face, and a press clicks and is consumed.
// Escape in the three fields is consumed when HandleKey closes the window.
bool frmCreateEmail::eventFilter(QObject *watched, QEvent *event)
{
    for (int i = 0; i < kHeaderButtons; ++i) {
        if (watched != imageHeaderButton[i] && watched != labelHeaderButton[i])
            continue;
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            HoverHeaderButton(i);
        } else if (event->type() == QEvent::MouseButtonPress) {
            HeaderButtonClick(i);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress
        && (watched == textTo || watched == textSubject || watched == textboxBody)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        return HandleKey(kEscape);
    return QWidget::eventFilter(watched, event);
}
