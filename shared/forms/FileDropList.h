#pragma once

#include <QStringList>
#include <QTreeWidget>

// The attachment list of the chooser and the compose window: report style
// with the columns "Filename", "Size" and "FilePath", rows that cannot be
// edited, files dropped from a file manager, and the Delete key.
class FileDropList : public QTreeWidget
{
    Q_OBJECT
public:
    enum Column { FilenameColumn = 0, SizeColumn = 1, FilePathColumn = 2 };

    explicit FileDropList(QWidget *parent = nullptr);

    // Adds a row: the name, the size text and the full path.
    QTreeWidgetItem *addRow(const QString &name, const QString &size, const QString &path);
    // The full paths of the rows, in list order.
    QStringList paths() const;
    // Removes the selected rows; returns how many went.
    int removeSelectedRows();

signals:
    // The local paths of a drop, as they came; the receiver checks them.
    void filesDropped(const QStringList &paths);
    void deletePressed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
