/*
 * A QTextEdit whose drops and pastes are checked for file paths first with
 * FileChoice::DroppedPaths; any paths it finds leave by filesDropped instead of being inserted,
 * and plainTextToSend gives the text with CR LF line ends.
 */
#include "ComposeBody.h"

#include "FileChoice.h"

#include <QMimeData>

ComposeBody::ComposeBody(QWidget *parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("textboxBody"));
    setAcceptRichText(true);
}

QString ComposeBody::plainTextToSend() const
{
    QString text = toPlainText();
    // Every line end becomes LF first so that existing CR LF pairs are not doubled: "a\r\nb\rc"
    // becomes "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

bool ComposeBody::canInsertFromMimeData(const QMimeData *source) const
{
    return !FileChoice::DroppedPaths(source).isEmpty() || QTextEdit::canInsertFromMimeData(source);
}

void ComposeBody::insertFromMimeData(const QMimeData *source)
{
    const QStringList files = FileChoice::DroppedPaths(source);
    if (!files.isEmpty()) {
        emit filesDropped(files);
        return;
    }
    QTextEdit::insertFromMimeData(source);
}
