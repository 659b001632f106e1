#pragma once

#include <QPointer>
#include <QWidget>

class AppSettings;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TransferProgress;

// Kestrun's progress window. It renders what TransferProgress knows and hands
// the user's clicks back to it. It lives as long as the agent: closing it
// only hides it.
class frmProgress : public QWidget
{
    Q_OBJECT
public:
    // The bar's resolution: byte counts of any size map onto this many steps.
    static constexpr int kBarSteps = 10000;

    frmProgress(TransferProgress &progress, const AppSettings &settings, QWidget *parent = nullptr);

    void ForceSetFocus();
    bool detailsShown() const { return m_bolDetailsShown; }

    QLabel *labelTop;
    QProgressBar *ProgressBarTotal;
    QLabel *labelTimeRemainingLabel;
    QLabel *labelTimeRemaining;
    QLabel *labelTransferRateSpeed;
    QLabel *labelTransferSpeed;
    QTreeWidget *ListFiles;
    QCheckBox *checkDisplayProgressPopup;
    QPushButton *cmdCancel;
    QPushButton *cmdDetails;
    QPushButton *cmdOk;
    QLabel *ImageHeader;
    QLabel *ImageHeaderOverlay;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void render();
    void cmdDetails_Click();
    void ShowDetails();
    void HideDetails();
    QWidget *createHeader(const AppSettings &settings);

    QPointer<TransferProgress> m_progress;
    bool m_bolDetailsShown = true;
};
