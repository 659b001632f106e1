/*
 * Runs the single attachment chooser window: Show builds it once and keeps it in a guarded
 * pointer, and InitializeInterface refills it from a MailProcessor's e-mail each time it is
 * opened. Adding files by dialog or by drop, and removing rows, all go through the processor, and
 * UpdateTotals then reads the count and size back from the e-mail rather than from the list. While
 * files are being added, OK, Add and Remove are disabled, and that disabled state is itself the
 * busy flag that blocks reopening, removing and closing. The password area is shown and hidden by
 * moving widgets and resizing the window by fixed twip amounts, and OK closes only after
 * ValidatePassword has stored or cleared the processor's password.
 */
#include "frmFiles.h"

#include "AppSettings.h"
#include "Email.h"
#include "EmailAttachment.h"
#include "FileChoice.h"
#include "FileDropList.h"
#include "MailProcessor.h"
#include "MessageBoxService.h"
#include "ProgramLocation.h"
#include "QtMessageBoxService.h"
#include "SingletonServer.h"
#include "WindowCommon.h"
#include "headerImage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>

namespace {

// Guarded pointer to the one chooser; the window deletes itself on close, which sets this back to
// null so that the next Show builds a new one.
QPointer<frmFiles> s_chooser;
// Replacement open-file dialog set by setFileDialog; while it is empty, AddFiles falls back to
// systemFileDialog.
frmFiles::FileDialog s_fileDialog;

// Designer geometry in pixels; the password area moves things by settled amounts.
constexpr int kWidth = 540;
constexpr int kHeight = 450;
constexpr int kHeaderHeight = 72;
constexpr int kFilenameColumnWidth = 230;
constexpr int kSizeColumnWidth = 90;
const QRect kListRect(12, 84, 516, 214);
const QRect kAddRect(12, 308, 112, 28);
const QRect kRemoveRect(130, 308, 112, 28);
const QRect kPasswordCheckRect(12, 346, 250, 22);
const QRect kPasswordRect(30, 370, 232, 24);
const QRect kTotalsRect(318, 340, 210, 58);
const QRect kOkRect(428, 410, 100, 28);
// The totals frame moves by the password area less this much.
constexpr int kTotalsLagTwips = 200;
// headerImage centres the picture this far right of where the label stood.
constexpr int kHeaderCentreTwips = 2900;

// Reorders the arguments: FileDialog takes the filter before the folder, while
// QFileDialog::getOpenFileNames takes the folder before the filter. A cancelled dialog yields an
// empty list.
QStringList systemFileDialog(QWidget *owner, const QString &title, const QString &filter, const QString &folder)
{
    return QFileDialog::getOpenFileNames(owner, title, folder, filter);
}

// Strips only space characters from both ends, unlike QString::trimmed, which would also remove
// tabs and line breaks; "  ab c " becomes "ab c" and an all-space text becomes empty.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Shifts a widget vertically by a twip amount converted to pixels; a negative amount moves it up,
// which is how HidePasswordArea undoes ShowPasswordArea.
void moveDown(QWidget *widget, int twips)
{
    widget->move(widget->x(), widget->y() + WindowCommon::TwipsToPixels(twips));
}

} // namespace

frmFiles *frmFiles::Show(const std::shared_ptr<MailProcessor> &processor)
{
    return Show(processor, SingletonServer::SharedSettings(), nullptr);
}

frmFiles *frmFiles::Show(const std::shared_ptr<MailProcessor> &processor, const AppSettings &settings,
                         MessageBoxService *messageBoxes)
{
    // A null processor only asks for the current chooser: nothing is created or refilled, and the
    // result may be null.
    if (!processor)
        return s_chooser;
    if (!s_chooser)
        s_chooser = new frmFiles(settings, messageBoxes);
    s_chooser->InitializeInterface(processor);
    return s_chooser;
}

frmFiles *frmFiles::Current()
{
    return s_chooser;
}

void frmFiles::setFileDialog(FileDialog dialog)
{
    s_fileDialog = std::move(dialog);
}

// m_ownMessageBoxes is declared before m_messageBoxes, so it already exists when the reference may
// bind to it; without a caller's service, the chooser owns a QtMessageBoxService.
frmFiles::frmFiles(const AppSettings &settings, MessageBoxService *messageBoxes, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_settings(settings)
    , m_ownMessageBoxes(messageBoxes ? nullptr : std::make_unique<QtMessageBoxService>(this))
    , m_messageBoxes(messageBoxes ? *messageBoxes : *m_ownMessageBoxes)
{
    setObjectName(QStringLiteral("frmFiles"));
    setWindowTitle(QStringLiteral("Porvalo attachments"));
    // Closing deletes the widget, which clears s_chooser.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);

    imgHeader = new QLabel(this);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    imgHeader->setGeometry(0, 0, kWidth, kHeaderHeight);
    imgHeader->setScaledContents(true);
    imgHeader->setPixmap(QPixmap(ProgramLocation::directory() + QStringLiteral("/recources/files_header.gif")));
    // The overlay gets its picture and position from headerImage in InitializeInterface, and is
    // raised over imgHeader there.
    ImageHeaderOverlay = new QLabel(this);
    ImageHeaderOverlay->setObjectName(QStringLiteral("ImageHeaderOverlay"));

    ListView1 = new FileDropList(this);
    cmdAdd = new QPushButton(QStringLiteral("Add files"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdRemove = new QPushButton(QStringLiteral("Remove files"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    chkPassword = new QCheckBox(QStringLiteral("Enable password protection"), this);
    chkPassword->setObjectName(QStringLiteral("chkPassword"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    frameTotals = new QGroupBox(QStringLiteral("Total"), this);
    frameTotals->setObjectName(QStringLiteral("frameTotals"));
    lblFiles = new QLabel(frameTotals);
    lblFiles->setObjectName(QStringLiteral("lblFiles"));
    lblSize = new QLabel(frameTotals);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    lblSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    ListView1->setGeometry(kListRect);
    cmdAdd->setGeometry(kAddRect);
    cmdRemove->setGeometry(kRemoveRect);
    chkPassword->setGeometry(kPasswordCheckRect);
    txtPassword->setGeometry(kPasswordRect);
    frameTotals->setGeometry(kTotalsRect);
    lblFiles->setGeometry(12, 24, 90, 22);
    lblSize->setGeometry(100, 24, 98, 22);
    cmdOk->setGeometry(kOkRect);
    setFixedSize(kWidth, kHeight);
    // Runs while m_passwordAreaShown is still false, so it only sets the designer defaults and
    // moves nothing.
    resetToDesignerState();

    // The focus order of the designer: OK first, then the list and its buttons.
    setTabOrder(cmdOk, ListView1);
    setTabOrder(ListView1, cmdAdd);
    setTabOrder(cmdAdd, cmdRemove);
    setTabOrder(cmdRemove, chkPassword);
    setTabOrder(chkPassword, txtPassword);

    connect(cmdAdd, &QPushButton::clicked, this, [this] { AddFiles(); });
    connect(cmdRemove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    // Delete in the list acts like the Remove button.
    connect(ListView1, &FileDropList::deletePressed, this, [this] { RemoveSelected(); });
    connect(ListView1, &FileDropList::filesDropped, this, [this](const QStringList &paths) { AddDroppedFiles(paths); });
    // OK closes only after the password has passed the check and been stored; a refused password
    // keeps the window open with focus on the field.
    connect(cmdOk, &QPushButton::clicked, this, [this] {
        if (ValidatePassword())
            CloseChooser();
    });
    // Ticking grows the window for the password field and unticking shrinks it back; both calls
    // ignore a repeat of the current state.
    connect(chkPassword, &QCheckBox::toggled, this, [this](bool ticked) {
        if (ticked)
            ShowPasswordArea();
        else
            HidePasswordArea();
    });
    // Lets eventFilter turn Enter in the password field into an OK click.
    txtPassword->installEventFilter(this);
}

frmFiles::~frmFiles() = default;

void frmFiles::resetToDesignerState()
{
    // Blocks toggled so that unticking below does not call HidePasswordArea a second time; the
    // area is hidden explicitly first, which restores OK, the totals frame and the window height.
    const QSignalBlocker blocker(chkPassword);
    if (m_passwordAreaShown)
        HidePasswordArea();
    chkPassword->setChecked(false);
    txtPassword->clear();
    txtPassword->hide();
    ListView1->clear();
    // Restores both widths, undoing any narrowing AddToList made for the scroll bar, so the
    // narrowing can happen again for the next e-mail.
    ListView1->setColumnWidth(FileDropList::FilenameColumn, kFilenameColumnWidth);
    ListView1->setColumnWidth(FileDropList::SizeColumn, kSizeColumnWidth);
    m_sizeColumnNarrowed = false;
    lblFiles->clear();
    lblSize->clear();
    // Re-enables the buttons, which also clears busy().
    setBusy(false);
}

void frmFiles::InitializeInterface(const std::shared_ptr<MailProcessor> &objActiveEmailProcessor)
{
    // With no processor, the chooser stays as it is, shown or not.
    if (!objActiveEmailProcessor)
        return;
    // Files are still being added for the e-mail shown: finishing that comes
    // first, and starting afresh underneath it would mix two e-mails' files.
    if (busy()) {
        WindowCommon::BringWindowToFront(this);
        return;
    }
    // Opened again while open: the list starts from the new e-mail rather
    // than adding its rows to the ones shown.
    resetToDesignerState();

    // Places the overlay at half the window width minus kHeaderCentreTwips; PlaceHeaderImage adds
    // those twips back and subtracts half the picture width, so the picture's left edge ends at
    // kWidth/2 minus half its width, in twips, which centres it.
    ImageHeaderOverlay->move(WindowCommon::TwipsToPixels(WindowCommon::PixelsToTwips(kWidth) / 2 - kHeaderCentreTwips),
                             0);
    headerImage(m_settings).PlaceHeaderImage(ImageHeaderOverlay);
    ImageHeaderOverlay->raise();

    // Holding the shared pointer keeps the processor alive until closeEvent resets it.
    m_objMailProcessor = objActiveEmailProcessor;
    const EmailPtr email = m_objMailProcessor->GetEmail();
    // get_attachments returns one null entry when there are none, so the loop runs only when there
    // is a real attachment to dereference.
    if (email->NumberOfAttachments() > 0) {
        for (const EmailAttachmentPtr &attachment : email->get_attachments())
            AddToList(*attachment);
    }
    UpdateTotals();
    // Set before the box is ticked below, because that tick fires toggled and ShowPasswordArea
    // moves widgets by this amount.
    m_lngPasswordAreaHeight = kPasswordAreaTwips;
    if (!email->get_Password().isEmpty()) {
        // Not signal-blocked, so this calls ShowPasswordArea, which focuses the still-empty field;
        // setText follows, and cmdOk takes the focus afterwards.
        chkPassword->setChecked(true);
        txtPassword->setText(email->get_Password());
    }

    show();
    cmdOk->setFocus();
    WindowCommon::BringWindowToFront(this);
    WindowCommon::SetTopmost(this, true);
}

void frmFiles::AddToList(EmailAttachment &attachment)
{
    // Narrows the size column once, just before the 16th row is added, to make room for the
    // vertical scroll bar; m_sizeColumnNarrowed stops a second narrowing, and resetToDesignerState
    // clears it.
    if (ListView1->topLevelItemCount() == 15 && !m_sizeColumnNarrowed) {
        // The list shows its scroll bar from the 16th row on.
        ListView1->setColumnWidth(FileDropList::SizeColumn,
                                  ListView1->columnWidth(FileDropList::SizeColumn)
                                      - WindowCommon::TwipsToPixels(kSizeColumnNarrowingTwips));
        m_sizeColumnNarrowed = true;
    }
    // The path is stored with the row; RemoveSelected later rebuilds the processor's attachments
    // from these paths.
    ListView1->addRow(attachment.get_Filename(), FileChoice::RowSize(attachment.get_Size()), attachment.get_FilePath());
    // Lets the row paint during a long add, but also runs any pending events, including ones that
    // close or delete this window; callers check a QPointer afterwards.
    QCoreApplication::processEvents();
}

bool frmFiles::attachPaths(const QStringList &paths, std::shared_ptr<MailProcessor> processor)
{
    // Detects deletion of this window by events that AddToList lets run.
    QPointer<frmFiles> self(this);
    // Disables OK, Add and Remove for the whole loop, so closing, removing and further adds wait
    // until every path is in both the list and the processor.
    setBusy(true);
    for (const QString &path : paths) {
        // A name typed into the dialog that is no file, or one we cannot
        // read, would only fail later in the upload.
        if (!FileChoice::IsAttachableFile(path))
            continue;
        EmailAttachment attachment;
        attachment.set_FilePath(path);
        AddToList(attachment);
        if (!self)
            return false; // the host closed the dialog while rows were added
        // A file refused by the check above reaches neither the list nor the processor; each
        // accepted file is in the list before the processor gets it.
        processor->AddAttachment(attachment.get_FilePath());
    }
    // Not reached when the window vanished, since there are no buttons left to re-enable.
    setBusy(false);
    return true;
}

void frmFiles::AddFiles()
{
    // Refuses while the chooser is not filled, or while an add is still running, since a second
    // add would interleave with the first.
    if (!m_objMailProcessor || busy())
        return;
    // An empty replacement falls back to the system dialog.
    const FileDialog &dialog = s_fileDialog ? s_fileDialog : FileDialog(&systemFileDialog);
    const FileChoice::ChosenFiles chosen = FileChoice::SplitSelection(
        dialog(this, QStringLiteral("Add Porvalo attachment(s)"), QStringLiteral("All Files (*)"),
               m_objMailProcessor->getBrowsePath()));
    if (!chosen.cancelled) {
        QPointer<frmFiles> self(this);
        // Copied so that the processor stays alive even if the window is deleted during the events
        // below.
        const std::shared_ptr<MailProcessor> processor = m_objMailProcessor;
        // Lets the closed dialog's events settle before rows are added; the window may be gone
        // afterwards.
        QCoreApplication::processEvents();
        if (!self)
            return;
        QStringList paths;
        // Each chosen name is joined to the folder text with no separator added.
        for (const QString &name : chosen.names)
            paths << chosen.folder + name;
        if (!attachPaths(paths, processor))
            return;
        // The next dialog opens in the folder just used; a cancelled dialog leaves the browse path
        // unchanged.
        processor->setBrowsePath(chosen.folder);
        QCoreApplication::processEvents();
        if (!self)
            return;
    }
    // Also runs after a cancelled dialog, refreshing the totals unchanged.
    UpdateTotals();
}

void frmFiles::AddDroppedFiles(const QStringList &paths)
{
    if (!m_objMailProcessor || busy())
        return;
    // An empty drop skips the busy cycle but still refreshes the totals.
    if (!paths.isEmpty()) {
        if (!attachPaths(paths, m_objMailProcessor))
            return;
    }
    UpdateTotals();
}

void frmFiles::RemoveSelected()
{
    // While files are being added, each row still waits for its attachment.
    if (!m_objMailProcessor || busy())
        return;
    // Removes the rows first, then rebuilds the processor's attachments from the rows left, so
    // that the processor's files and their order match the list.
    ListView1->removeSelectedRows();
    m_objMailProcessor->RemoveAllAttachments();
    for (const QString &path : ListView1->paths()) {
        EmailAttachment attachment;
        attachment.set_FilePath(path);
        m_objMailProcessor->AddAttachment(attachment.get_FilePath());
    }
    UpdateTotals();
}

QString frmFiles::TotalSizeText(qint64 bytes)
{
    // 1048576 bytes to the megabyte: for example, 5242880 bytes give 5.0, and a user format that
    // writes "5,0" is turned into "5.0 MB".
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    // One decimal up to kLargestTotalWithDecimal, none above it.
    QString text = QLocale().toString(megabytes, 'f', bytes <= kLargestTotalWithDecimal ? 1 : 0);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text + QStringLiteral(" MB");
}

void frmFiles::UpdateTotals()
{
    if (!m_objMailProcessor)
        return;
    const EmailPtr email = m_objMailProcessor->GetEmail();
    // Size re-measures the files on disk when attachments were added since the last total.
    const qint64 size = email->Size();
    // The count comes from the e-mail, so after every row is removed this shows "0 Files".
    lblFiles->setText(QString::number(email->NumberOfAttachments()) + QStringLiteral(" Files"));
    lblSize->setText(TotalSizeText(size));
}

void frmFiles::ShowPasswordArea()
{
    // The guard keeps repeated calls from moving the widgets twice.
    if (m_passwordAreaShown)
        return;
    m_passwordAreaShown = true;
    txtPassword->show();
    moveDown(cmdOk, m_lngPasswordAreaHeight);
    // The totals frame moves kTotalsLagTwips less than OK.
    moveDown(frameTotals, m_lngPasswordAreaHeight - kTotalsLagTwips);
    // Grows the fixed height by the area, measured from the current height.
    setFixedHeight(height() + WindowCommon::TwipsToPixels(m_lngPasswordAreaHeight));
    // A password already in the field leaves the focus where it is.
    if (txtPassword->text().isEmpty())
        txtPassword->setFocus();
}

void frmFiles::HidePasswordArea()
{
    if (!m_passwordAreaShown)
        return;
    m_passwordAreaShown = false;
    txtPassword->hide();
    moveDown(cmdOk, -m_lngPasswordAreaHeight);
    moveDown(frameTotals, -(m_lngPasswordAreaHeight - kTotalsLagTwips));
    // Shrinks by the amount ShowPasswordArea added, so the height returns to its earlier value
    // while m_lngPasswordAreaHeight is unchanged between the two calls.
    setFixedHeight(height() - WindowCommon::TwipsToPixels(m_lngPasswordAreaHeight));
}

bool frmFiles::PasswordAllowed(const QString &password)
{
    // Any occurrence anywhere rejects the password: "ab--c" fails on "--", while "a-b" passes.
    static const char *const forbidden[] = {"#", "--", "'", "\"", "/", "\\", ";"};
    for (const char *sequence : forbidden) {
        if (password.contains(QLatin1String(sequence)))
            return false;
    }
    return true;
}

bool frmFiles::ValidatePassword()
{
    // Without a processor there is nothing to store, and OK may close.
    if (!m_objMailProcessor)
        return true;
    const QString password = trimBlanks(txtPassword->text());
    // An empty or all-space field, or an unticked box, clears the e-mail's password, even if text
    // is still typed in the field.
    if (password.isEmpty() || !chkPassword->isChecked()) {
        m_objMailProcessor->setPassword(QString());
        return true;
    }
    if (!PasswordAllowed(password)) {
        // Goes through m_messageBoxes, which is either the caller's service or the owned
        // QtMessageBoxService.
        m_messageBoxes.show(QStringLiteral("Your password can only contain letters and numbers."),
                            MessageBoxService::Buttons::Ok, MessageBoxService::Icon::Critical,
                            QStringLiteral("Please change your password"));
        txtPassword->setFocus();
        return false;
    }
    // The trimmed text is stored, not the field's raw text.
    m_objMailProcessor->setPassword(password);
    return true;
}

void frmFiles::CloseChooser()
{
    close();
}

bool frmFiles::busy() const
{
    // Busy is not a separate flag: setBusy disables OK together with Add and Remove, and this
    // reads OK's state back.
    return !cmdOk->isEnabled();
}

void frmFiles::setBusy(bool busy)
{
    cmdOk->setEnabled(!busy);
    cmdAdd->setEnabled(!busy);
    cmdRemove->setEnabled(!busy);
}

void frmFiles::closeEvent(QCloseEvent *event)
{
    // Half the chosen files in the e-mail and half not: wait for the rest.
    if (busy()) {
        // Ignoring the event keeps the window, and its delete-on-close, alive while attachPaths is
        // in its loop.
        event->ignore();
        return;
    }
    // Releases the processor so that a closed chooser no longer keeps the message window's e-mail
    // alive.
    m_objMailProcessor.reset();
    event->accept();
}

bool frmFiles::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts on key release, and only while OK is enabled, so Enter during an add does nothing.
    if (watched == txtPassword && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && cmdOk->isEnabled())
            cmdOk->click();
    }
    // The key event still goes on to the field.
    return QWidget::eventFilter(watched, event);
}
