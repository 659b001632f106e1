/*
 * Shows log lines in a plain list window that LogDisplay callers append to, trim from the top and
 * rewrite, with a Close button that hides the window.
 */
#include "frmLog.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

frmLog::frmLog(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("DEBUG LOG"));
    List1 = new QListWidget(this);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(List1);
    layout->addWidget(cmdClose, 0, Qt::AlignRight);
    resize(640, 360);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

void frmLog::appendLine(const QString &line)
{
    List1->addItem(line);
    // Keeps the newest line in view.
    List1->scrollToBottom();
}

int frmLog::lineCount() const
{
    return List1->count();
}

void frmLog::removeFirstLine()
{
    // takeItem returns null on an empty list, and deleting null does nothing.
    delete List1->takeItem(0);
}

void frmLog::setFirstLine(const QString &text)
{
    // On an empty list there is no first line, and nothing changes.
    if (QListWidgetItem *first = List1->item(0))
        first->setText(text);
}

void frmLog::showWindow()
{
    show();
}
