#pragma once

// The attachment chooser: the files that travel with one e-mail and their
// download password. There is one chooser per process; it is modeless and
// works straight on the MailProcessor of the message window it was opened
// for. A host opens it with
//
//     frmFiles::Show(processor);   // std::shared_ptr<MailProcessor>
//
// which creates the chooser on first use (a QApplication must exist), fills it
// from the processor's e-mail and brings it to the front; it returns at once.
// The chooser keeps the processor alive until it closes. Opening it for another
// processor while it is open starts it afresh for that one. Hosts that keep
// their own settings or message boxes use the second form of Show.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppSettings;
class EmailAttachment;
class FileDropList;
class MailProcessor;
class MessageBoxService;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmFiles : public QWidget
{
    Q_OBJECT
public:
    // The open-file dialog: returns the full paths chosen, none when cancelled.
    using FileDialog = std::function<QStringList(QWidget *owner, const QString &title, const QString &filter,
                                                 const QString &folder)>;

    // Opens the chooser with the shared settings and real message boxes.
    static frmFiles *Show(const std::shared_ptr<MailProcessor> &processor);
    // `messageBoxes` must outlive the chooser; null means real message boxes.
    static frmFiles *Show(const std::shared_ptr<MailProcessor> &processor, const AppSettings &settings,
                          MessageBoxService *messageBoxes);
    // The open chooser, or null.
    static frmFiles *Current();
    // Replaces the system's open-file dialog (tests, scripted hosts); an empty
    // function restores it.
    static void setFileDialog(FileDialog dialog);

    static constexpr int kPasswordAreaTwips = 350;
    static constexpr int kSizeColumnNarrowingTwips = 250;
    // The largest total still shown with a decimal: 999.4 MB in whole bytes.
    static constexpr qint64 kLargestTotalWithDecimal = 1047946854;

    frmFiles(const AppSettings &settings, MessageBoxService *messageBoxes, QWidget *parent = nullptr);
    ~frmFiles() override;

    // Fills the chooser from the processor's e-mail and shows it.
    void InitializeInterface(const std::shared_ptr<MailProcessor> &objActiveEmailProcessor);
    std::shared_ptr<MailProcessor> processor() const { return m_objMailProcessor; }

    // The totals' size text: MB with one decimal up to 999.4 MB, none above,
    // with a point for every comma the user's number format writes.
    static QString TotalSizeText(qint64 bytes);
    // False when the password holds one of the seven forbidden sequences.
    static bool PasswordAllowed(const QString &password);

    FileDropList *ListView1;
    QPushButton *cmdAdd;
    QPushButton *cmdRemove;
    QPushButton *cmdOk;
    QCheckBox *chkPassword;
    QLineEdit *txtPassword;
    QGroupBox *frameTotals;
    QLabel *lblFiles;
    QLabel *lblSize;
    QLabel *imgHeader;
    QLabel *ImageHeaderOverlay;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resetToDesignerState();
    void AddToList(EmailAttachment &attachment);
    void AddFiles();
    void AddDroppedFiles(const QStringList &paths);
    // Adds each attachable path to the list and the processor; false when the
    // dialog was destroyed meanwhile (adding lets window events run).
    bool attachPaths(const QStringList &paths, std::shared_ptr<MailProcessor> processor);
    void RemoveSelected();
    void UpdateTotals();
    void ShowPasswordArea();
    void HidePasswordArea();
    bool ValidatePassword();
    void CloseChooser();
    bool busy() const;
    void setBusy(bool busy);

    const AppSettings &m_settings;
    std::unique_ptr<MessageBoxService> m_ownMessageBoxes;
    MessageBoxService &m_messageBoxes;
    std::shared_ptr<MailProcessor> m_objMailProcessor;
    int m_lngPasswordAreaHeight = 0;
    bool m_passwordAreaShown = false;
    bool m_sizeColumnNarrowed = false;
    int m_sizeColumnWidth = 0;
};
