/*
 * A drop-only attachment list. The constructor fixes its three columns and behaviour, and addRow
 * and paths write and read the full path in the FilePath column. Drops and the Delete key only
 * raise filesDropped or deletePressed, leaving the receiver to add rows or call
 * removeSelectedRows.
 */
#include "FileDropList.h"

#include "FileChoice.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

FileDropList::FileDropList(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ListView1"));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Size"), QStringLiteral("FilePath")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    // DropOnly takes files in but lets no row be dragged out; NoEditTriggers keeps every cell as
    // it was added.
    setDragDropMode(QAbstractItemView::DropOnly);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
}

QTreeWidgetItem *FileDropList::addRow(const QString &name, const QString &size, const QString &path)
{
    auto *row = new QTreeWidgetItem(this, {name, size, path});
    row->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    row->setToolTip(FilePathColumn, path);
    return row;
}

QStringList FileDropList::paths() const
{
    QStringList result;
    for (int i = 0; i < topLevelItemCount(); ++i)
        result.append(topLevelItem(i)->text(FilePathColumn));
    return result;
}

int FileDropList::removeSelectedRows()
{
    // One pass over the rows as they stood; the index of the rows behind a
    // removed one moves up by the count removed so far.
    const int rows = topLevelItemCount();
    int removed = 0;
    // With rows 0 to 3 and rows 1 and 2 selected: i=1 removes index 1, i=2 finds old row 2 at
    // index 1 and removes it, and i=3 reads old row 3 at index 1 and keeps it, so removed ends at
    // 2.
    for (int i = 0; i < rows; ++i) {
        QTreeWidgetItem *row = topLevelItem(i - removed);
        if (row && row->isSelected()) {
            delete takeTopLevelItem(i - removed);
            ++removed;
        }
    }
    return removed;
}

void FileDropList::dragEnterEvent(QDragEnterEvent *event)
{
    // Enter and move must both accept, or no drop is delivered; a drag that carries no local file
    // path is refused from the start.
    if (!FileChoice::DroppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileDropList::dragMoveEvent(QDragMoveEvent *event)
{
    if (!FileChoice::DroppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileDropList::dropEvent(QDropEvent *event)
{
    const QStringList dropped = FileChoice::DroppedPaths(event->mimeData());
    if (dropped.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(dropped);
}

void FileDropList::keyPressEvent(QKeyEvent *event)
{
    // Delete removes nothing here and leaves that to the receiver of the signal; every other key
    // goes to the tree widget.
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
