#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// Turning what the user picked or dropped into attachment paths, shared by the
// attachment chooser and the compose window.
namespace FileChoice {

// What the open-file dialog gave back: a folder ending in "/" and the names
// in it, in the dialog's order.
struct ChosenFiles
{
    int count = 0;
    QStringList names;
    QString folder;
    bool cancelled = true;
};

// Splits the dialog's full paths into their common folder and the names
// after it. One path splits at its last "/"; several from one folder give
// that folder and the bare names. Nothing chosen means cancelled.
ChosenFiles SplitSelection(const QStringList &paths);

// A file the client can send: an existing, readable regular file whose path
// has no line break (the queue file stores one path per line).
bool IsAttachableFile(const QString &path);

// The local file paths a drag from a file manager carries, in order; other
// kinds of links are left out.
QStringList DroppedPaths(const QMimeData *data);

// One file's size in a list row: MB with one decimal in the user's number
// format, then " MB".
QString RowSize(qint64 bytes);

} // namespace FileChoice
