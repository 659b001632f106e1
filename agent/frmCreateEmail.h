#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class AppSettings;
class ComposeBody;
class ComposeMailProcessor;
class EmailAttachment;
class EmailQueue;
class FileDropList;
class MessageBoxService;
class QLabel;
class QLineEdit;
class QStatusBar;
class QTimer;

// Kestrun's own compose window: recipients, subject, body, the files and a
// download password (through the attachment chooser). Send checks the fields
// and hands the e-mail to the queue. Every window is independent, with a
// processor of its own, and deletes itself when it closes.
class frmCreateEmail : public QWidget
{
    Q_OBJECT
public:
    enum HeaderButton { SendButton = 0, AttachmentButton = 1, CancelButton = 2 };
    static constexpr int kHeaderButtons = 3;
    static constexpr int kMinimumSizeTwips = 4000;

    frmCreateEmail(AppSettings &settings, EmailQueue &queue, MessageBoxService &messageBoxes,
                   QWidget *parent = nullptr);
    ~frmCreateEmail() override;

    std::shared_ptr<ComposeMailProcessor> processor() const { return m_objMailProcessor; }
    bool sent() const { return m_bolSent; }
    // Where the pointer is; tests put it where they like.
    void setCursorSource(std::function<QPoint()> source) { m_cursorPosition = std::move(source); }
    // True while the header button shows its hover face.
    bool showsHoverFace(int index) const { return m_showsHover.at(index); }

    // Shows the attachment count and size in the header and the list.
    void RefreshAttachmentView();
    // The checks, the hand-over to the queue and the closing; false when the
    // send failed and the window stays open.
    bool SendComposedEmail();
    // Files handed to the agent: attached as if dropped on the window.
    void AttachFiles(const QStringList &paths) { AddDroppedFiles(paths); }

    QLabel *labelTo;
    QLineEdit *textTo;
    QLabel *labelSubject;
    QLineEdit *textSubject;
    ComposeBody *textboxBody;
    FileDropList *ListView1;
    std::array<QLabel *, kHeaderButtons> labelHeaderButton;
    std::array<QLabel *, kHeaderButtons> imageHeaderButton;
    QLabel *imageHeaderLeft;
    QLabel *imageHeaderRight;
    QStatusBar *StatusBarCreateEmail;
    QTimer *timerMenuResetter;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayoutControls();
    void AddAttachmentRow(EmailAttachment &attachment);
    void RemoveSelectedAttachments();
    void ResetHeaderButtons();
    void LoadHeaderPictures();
    void HoverHeaderButton(int index);
    void HeaderButtonClick(int index);
    void timerMenuResetter_Timer();
    bool ConfirmClose();
    bool HandleKey(int keyCode);
    void AddDroppedFiles(const QStringList &paths);
    // The first attached file that can no longer be sent, with the reason.
    bool attachmentsStillThere();
    void error(const QString &text);

    AppSettings &m_settings;
    MessageBoxService &m_messageBoxes;
    std::shared_ptr<ComposeMailProcessor> m_objMailProcessor;
    // [button][0 normal, 1 hover]
    std::array<std::array<QPixmap, 2>, kHeaderButtons> m_headerPictures;
    std::array<bool, kHeaderButtons> m_showsHover{};
    QImage m_headerStrip;
    QColor m_headerColour;
    QPoint m_lastHoverPosition;
    std::function<QPoint()> m_cursorPosition;
    bool m_bolSent = false;
};
