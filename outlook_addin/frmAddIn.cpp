/*
 * Keeps the add-in's one form per Outlook process: it connects to Outlook's new-window and
 * explorer-close events, gives each editable mail window a processor in a numbered slot, and puts
 * a bar with one button into each window. The slot number is written into the mail item's Mileage,
 * and ShowFileBrowser reads it back to pick the processor whose files the chooser opens.
 * InitHandler must come first: m_loaded gates the button and the chooser, and UnInitHandler, also
 * run when the explorer closes, drops every connection, button and processor. Outlook calls sit in
 * guarded steps that log a failure under their checkpoint label and carry on.
 */
#include "frmAddIn.h"

#include "AppSettings.h"
#include "ApplicationLog.h"
#include "Email.h"
#include "GuardedStep.h"
#include "LoggedMessageBoxService.h"
#include "OutlookMailProcessor.h"
#include "ProgramLocation.h"
#include "QtMessageBoxService.h"
#include "SingletonServer.h"
#include "frmFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QMimeData>

namespace {

// Given to a new button before its first caption refresh, and kept if that refresh fails.
const QString kLoadingCaption = QStringLiteral("Porvalo: loading..");
// Far more than any window holds; stops a bar that will not go from looping forever.
constexpr int kMaxLeftoverBars = 100;

// Outside text in a log line: no line breaks or other control characters.
QString printable(QString text)
{
    // Each control character, line breaks and tabs included, becomes a space, so outside text
    // keeps to one log line.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

frmAddIn &frmAddIn::instance()
{
    // Made on the first call and then the same form for every caller, DllCanUnloadNow included.
    static frmAddIn form;
    return form;
}

frmAddIn::frmAddIn()
    // The one chooser of the host process, with the add-in's settings and message boxes.
    : openChooser([this](const std::shared_ptr<MailProcessor> &processor) {
        frmFiles::Show(processor, SingletonServer::SharedSettings(), &MessageBoxes());
    })
{
}

void frmAddIn::LogEvent(const QString &text)
{
    try {
        // A log is opened for each message in the library's folder; any failure to open or write
        // is swallowed.
        ApplicationLog log(SingletonServer::ProductName(), ProgramLocation::directory() + QStringLiteral("/temp/logs/"));
        log.AddMessage(text);
    } catch (...) {
        // Logging must never take Outlook's handler down with it.
    }
}

void frmAddIn::logError(const QString &label, int number, const QString &description, const QString &extra)
{
    // Example: "X:01:", 5, "Boom" and " (more)" give "X:01:Boom, 5 (more)".
    LogEvent(GuardedStep::line(label, {number, description}) + extra);
}

MessageBoxService &frmAddIn::MessageBoxes()
{
    // Made first, so it exists even when the logged service cannot be made.
    static QtMessageBoxService shown;
    try {
        // If this construction throws, the static counts as not made and is tried again on the
        // next call; this call falls back to the plain boxes.
        static LoggedMessageBoxService logged(SingletonServer::SharedLog(), shown);
        return logged;
    } catch (...) {
        // No log beside the library: the boxes are still shown.
        return shown;
    }
}

double frmAddIn::leadingNumber(const QString &text)
{
    QString number;
    bool point = false;
    // ASCII digits and at most one point are taken from the trimmed text until anything else: "9."
    // gives 9, "1.2.3" gives 1.2, a leading letter gives 0 from the empty string.
    for (const QChar c : text.trimmed()) {
        if (c.isDigit() && c.unicode() < 128)
            number += c;
        else if (c == QLatin1Char('.') && !point)
            point = true, number += c;
        else
            break;
    }
    return number.toDouble();
}

double frmAddIn::outlookVersion()
{
    // Only two characters are read: "9.0.0.2711" gives 9, "11.0" gives 11; without an application
    // the result is 0.
    return m_application ? leadingNumber(m_application->Version().left(2)) : 0;
}

QString frmAddIn::caption(int files, qint64 bytes)
{
    // One decimal, no grouping, as the fixed format "0.0" gives; the comma
    // of some locales becomes a point.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Example: 1572864 bytes is 1.5 MB, written "1.5" even where the locale would give "1,5".
    QString megabytes = locale.toString(static_cast<double>(bytes) / 1048576.0, 'f', 1);
    megabytes.replace(QLatin1Char(','), QLatin1Char('.'));
    return QStringLiteral(" Porvalo: ") + QString::number(files) + QStringLiteral(" files, ") + megabytes
           + QStringLiteral(" MB");
}

int frmAddIn::slotFromMileage(const QString &mileage, int slotCount)
{
    // Nine ASCII digits at most keep toInt inside int: "3" with 4 slots gives 3, while "4", "",
    // "-1" and " 3" give -1.
    if (mileage.isEmpty() || mileage.size() > 9)
        return -1;
    for (const QChar c : mileage) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    const int slot = mileage.toInt();
    return slot < slotCount ? slot : -1;
}

void frmAddIn::InitHandler(const std::shared_ptr<Outlook::IApplication> &oApp, const QString &sProgID)
{
    // A repeated InitHandler first drops the earlier connections and processors.
    UnInitHandler();
    SingletonServer::SetProductName(QStringLiteral("porvalo.net Olvandin"));
    try {
        SingletonServer::SharedSettings().RefreshSettings();
    } catch (...) {
        const GuardedStep::Failure failure = GuardedStep::describe(std::current_exception());
        // A settings failure is logged and loading goes on.
        logError(QStringLiteral("InitHandler:01:"), failure.number, failure.description);
    }
    m_application = oApp;
    m_progId = sProgID;
    // Without an application nothing is connected and m_loaded stays false.
    if (!m_application) {
        LogEvent(QStringLiteral("InitHandler:02:The host gave no Outlook application, 424"));
        return;
    }
    // A throw here skips the rest of the block, keeping only the connections made before it; the
    // form is still marked loaded.
    GuardedStep::run(QStringLiteral("InitHandler:03:"), [&] {
        m_namespace = m_application->GetNamespace(QStringLiteral("MAPI"));
        moActiveExplorer = m_application->ActiveExplorer();
        if (moActiveExplorer)
            m_explorerClose = moActiveExplorer->Close().connect([this] { moActiveExplorer_Close(); });
        moInspectors = m_application->Inspectors();
        m_newInspector = moInspectors->NewInspector().connect(
            [this](std::shared_ptr<Outlook::IInspector> inspector) { moInspectors_NewInspector(inspector); });
    }, [this](const QString &line) { LogEvent(line); });
    // Slot 0 starts empty for the first accepted window.
    m_processors = {nullptr};
    m_loaded = true;
}

void frmAddIn::UnInitHandler()
{
    // Events are disconnected before the objects they belong to are released.
    m_explorerClose.disconnect();
    m_newInspector.disconnect();
    m_buttons.clear();
    objAttachmentsInformationButton.reset();
    m_commandBar.reset();
    // The processors let go of their mail items and windows with them.
    m_processors.clear();
    moInspectors.reset();
    moActiveExplorer.reset();
    m_namespace.reset();
    m_application.reset();
    m_loaded = false;
}

void frmAddIn::moActiveExplorer_Close()
{
    UnInitHandler();
}

void frmAddIn::moInspectors_NewInspector(const std::shared_ptr<Outlook::IInspector> &Inspector)
{
    const auto log = [this](const QString &line) { LogEvent(line); };
    std::shared_ptr<Outlook::IMailItem> item;
    // A window whose item cannot be read, or is no mail item, gets no processor.
    if (!GuardedStep::run(QStringLiteral("moInspectors_NewInspector:01:"),
                          [&] { item = comCast<Outlook::IMailItem>(Inspector->CurrentItem()); }, log)
        || !item)
        return;

    bool accepted = false;
    if (!GuardedStep::run(QStringLiteral("moInspectors_NewInspector:02:"), [&] {
            // The same test as OutlookMailProcessor::mayBeEdited: above version 9 an unsent item,
            // otherwise a visible attach-file control.
            if (outlookVersion() > 9) {
                accepted = !item->Sent();
            } else {
                auto attach = Inspector->CommandBars()->FindControl(0, Outlook::kAttachFileControlId, QString(), false);
                accepted = attach && attach->Visible();
            }
        }, log) || !accepted)
        return;

    GuardedStep::run(QStringLiteral("moInspectors_NewInspector:03:"), [&] {
        int slot;
        // Slot 0 is used while empty; otherwise a null entry is appended. Example: after
        // InitHandler the list is {null}, the first window takes 0 and the next appends and takes
        // 1.
        if (!m_processors.isEmpty() && !m_processors.first()) {
            slot = 0;
        } else {
            m_processors.append(nullptr);
            slot = static_cast<int>(m_processors.size()) - 1;
        }
        // Send and ShowFileBrowser map the item back to its processor through this Mileage.
        item->setMileage(QString::number(slot));
        auto processor = std::make_shared<OutlookMailProcessor>(SingletonServer::SharedSettings(),
                                                                SingletonServer::SharedQueue(), *this);
        processor->setSlot(slot);
        processor->setMailItem(item);
        processor->setInspector(Inspector);
        // The processor enters its slot last: if a step above throws, the slot stays null and
        // ShowFileBrowser refuses it.
        m_processors[slot] = processor;
    }, log);
}

frmAddIn::WindowButton *frmAddIn::buttonOf(const std::shared_ptr<Outlook::IInspector> &Inspector)
{
    for (WindowButton &entry : m_buttons) {
        if (entry.inspector.lock() == Inspector)
            return &entry;
    }
    return nullptr;
}

void frmAddIn::forgetWindow(const std::shared_ptr<Outlook::IInspector> &inspector)
{
    for (auto it = m_buttons.begin(); it != m_buttons.end();) {
        const auto window = it->inspector.lock();
        // Entries whose window has expired go along with the closing one; erase returns the next
        // iterator, so nothing is skipped.
        it = (!window || window == inspector) ? m_buttons.erase(it) : it + 1;
    }
}

void frmAddIn::removeLeftovers(const std::shared_ptr<Outlook::ICommandBars> &bars)
{
    // Each pass finds one control with the add-in's tag and deletes its parent bar.
    for (int i = 0; i < kMaxLeftoverBars; ++i) {
        auto control = bars->FindControl(0, 0, QString::fromLatin1(kButtonTag), false);
        if (!control)
            return;
        control->Parent()->Delete();
    }
}

void frmAddIn::pasteFace(const std::shared_ptr<Outlook::ICommandBarButton> &button)
{
    const QString folder = ProgramLocation::directory() + QStringLiteral("/temp/");
    const QString face = outlookVersion() == 11 ? folder + QStringLiteral("add_file_icon_XP.bmp")
                                                : folder + QStringLiteral("add_file_icon.bmp");
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw ComError(ComError::OperationFailed, QStringLiteral("frmAddIn"), QStringLiteral("There is no clipboard."));
    // The user's clipboard is borrowed: its text, or else its picture, goes back afterwards.
    const QString savedText = clipboard->text();
    const QMimeData *data = clipboard->mimeData();
    const QImage savedImage = savedText.isEmpty() && data && data->hasImage() ? qvariant_cast<QImage>(data->imageData())
                                                                              : QImage();
    const QImage picture(face);
    // Its destructor runs on every exit, the throw below included, clearing the clipboard and
    // putting back the saved text or picture; the referenced values are declared before it and so
    // outlive it.
    struct Restore
    {
        QClipboard *clipboard;
        const QString &text;
        const QImage &image;
        ~Restore()
        {
            clipboard->clear();
            if (!text.isEmpty())
                clipboard->setText(text);
            else if (!image.isNull())
                clipboard->setImage(image);
        }
    } restore{clipboard, savedText, savedImage};
    if (picture.isNull())
        throw ComError(ComError::OperationFailed, QStringLiteral("frmAddIn"),
                       QStringLiteral("The button face %1 cannot be read").arg(face));
    clipboard->setImage(picture);
    // PasteFace takes the face from the clipboard, which is why the picture is placed there.
    button->PasteFace();
}

bool frmAddIn::createButton(const std::shared_ptr<Outlook::IInspector> &Inspector, WindowButton &entry)
{
    const auto log = [this](const QString &line) { LogEvent(line); };
    std::shared_ptr<Outlook::ICommandBars> bars;
    if (!GuardedStep::run(QStringLiteral("updateAttachmentsCommandbar:01:"), [&] {
            bars = Inspector->CommandBars();
            // Leftover bars are removed once per form, in the first window that gets a button;
            // UnInitHandler does not reset this flag.
            if (!m_firstRunDone) {
                m_firstRunDone = true;
                removeLeftovers(bars);
            }
        }, log))
        return false;

    std::shared_ptr<Outlook::ICommandBar> bar;
    if (!GuardedStep::run(QStringLiteral("updateAttachmentsCommandbar:03:"), [&] {
            bar = bars->Add(QString::fromLatin1(kBarName), Outlook::msoBarTop, false, true);
        }, log))
        return false;
    m_commandBar = bar;
    GuardedStep::run(QStringLiteral("updateAttachmentsCommandbar:04:"), [&] {
        bar->setEnabled(true);
        bar->setVisible(true);
        bar->setProtection(Outlook::msoBarNoMove);
    }, log);

    std::shared_ptr<Outlook::ICommandBarButton> button;
    if (!GuardedStep::run(QStringLiteral("updateAttachmentsCommandbar:05:"), [&] {
            button = comCast<Outlook::ICommandBarButton>(
                bar->Controls()->Add(Outlook::msoControlButton, 1, QVariant(), 1, true));
            // A control that is no button makes the step fail, so no entry is filled.
            if (!button)
                throw ComError(ComError::NotSupported, QStringLiteral("CommandBarControls.Add"),
                               QStringLiteral("The new control is no button"));
            button->setTag(QString::fromLatin1(kButtonTag));
            button->setStyle(Outlook::msoButtonIconAndCaption);
            button->setCaption(kLoadingCaption);
        }, log))
        return false;
    // The entry is filled only once bar and button exist.
    entry.inspector = Inspector;
    entry.button = button;
    entry.click = button->Click().connect(
        [this](std::shared_ptr<Outlook::ICommandBarButton>, bool &cancel) { objAttachmentsInformationButton_Click(cancel); });
    objAttachmentsInformationButton = button;

    // A face that cannot be pasted is only logged; the button still counts as made.
    GuardedStep::run(QStringLiteral("updateAttachmentsCommandbar:06:"), [&] { pasteFace(button); }, log);
    return true;
}

void frmAddIn::updateAttachmentsCommandbar(const std::shared_ptr<Outlook::IInspector> &Inspector, Email &email)
{
    if (!m_loaded || !Inspector)
        return;
    const auto log = [this](const QString &line) { LogEvent(line); };
    // Checkpoint 02: the version decides the face; its failure names the product.
    try {
        // Only a failure matters here; the version is read again where it is used.
        outlookVersion();
    } catch (...) {
        const GuardedStep::Failure failure = GuardedStep::describe(std::current_exception());
        QString product;
        try {
            product = m_application->ProductCode();
        } catch (...) {
        }
        logError(QStringLiteral("updateAttachmentsCommandbar:02:"), failure.number, failure.description,
                 QStringLiteral(" (Outlook.Application.ProductCode: ") + product + QStringLiteral(")"));
    }

    // One bar and button per window, made on its first activation; a button
    // whose bar went away (deleted by someone) is made again.
    WindowButton *entry = buttonOf(Inspector);
    if (entry) {
        bool alive = false;
        try {
            // Only an Index above 0 counts as alive; a failed call leaves alive false.
            alive = entry->button->Parent()->Index() > 0;
        } catch (...) {
        }
        if (!alive) {
            // The index is the pointer's distance from the vector's start; erasing invalidates
            // entry, so it is cleared.
            m_buttons.erase(m_buttons.begin() + (entry - m_buttons.data()));
            entry = nullptr;
        }
    }
    if (!entry) {
        WindowButton created;
        if (!createButton(Inspector, created))
            return;
        m_buttons.push_back(std::move(created));
        // Taken from back() after push_back, since the push may move every element.
        entry = &m_buttons.back();
    }
    const auto button = entry->button;
    GuardedStep::run(QStringLiteral("updateAttachmentsCommandbar:07:"), [&] {
        button->setCaption(caption(email.NumberOfAttachments(), email.Size()));
        button->setEnabled(true);
    }, log);
}

void frmAddIn::objAttachmentsInformationButton_Click(bool &)
{
    ShowFileBrowser();
}

void frmAddIn::ShowFileBrowser()
{
    if (!m_loaded)
        return;
    const auto log = [this](const QString &line) { LogEvent(line); };
    std::shared_ptr<Outlook::IMailItem> item;
    if (!GuardedStep::run(QStringLiteral("ShowFileBrowser:01:"), [&] {
            // The active window is used, and its item's Mileage decides which processor opens.
            auto inspector = m_application->ActiveInspector();
            item = inspector ? comCast<Outlook::IMailItem>(inspector->CurrentItem()) : nullptr;
        }, log)
        || !item)
        return;
    QString mileage;
    if (!GuardedStep::run(QStringLiteral("ShowFileBrowser:02:"), [&] { mileage = item->Mileage(); }, log))
        return;
    // A Mileage that names no processor of this add-in must not open another
    // window's files.
    const int slot = slotFromMileage(mileage, static_cast<int>(m_processors.size()));
    // slotFromMileage keeps slot below the list's size, so at() stays in range; a null slot is
    // refused too.
    if (slot < 0 || !m_processors.at(slot)) {
        LogEvent(QStringLiteral("ShowFileBrowser:02:The message's Mileage \"%1\" names no Porvalo window, 9")
                     .arg(printable(mileage.left(40))));
        return;
    }
    GuardedStep::run(QStringLiteral("ShowFileBrowser:03:"), [&] {
        if (!openChooser)
            throw ComError(ComError::OperationFailed, QStringLiteral("frmAddIn.ShowFileBrowser"),
                           QStringLiteral("No attachment chooser"));
        openChooser(m_processors.at(slot));
    }, log);
}
