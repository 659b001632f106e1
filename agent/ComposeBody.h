#pragma once

#include <QStringList>
#include <QTextEdit>

// The compose window's rich text body. Files dropped on it from a file
// manager become attachments instead of text; everything else edits as usual.
class ComposeBody : public QTextEdit
{
    Q_OBJECT
public:
    explicit ComposeBody(QWidget *parent = nullptr);

    // The body as it is sent: its plain text, lines ended by CR LF.
    QString plainTextToSend() const;

signals:
    void filesDropped(const QStringList &paths);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
