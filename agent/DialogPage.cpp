/*
 * Builds the shared dialog layout: a row of buttons, pushed right by a stretch, is appended to the
 * caller's content, and header and content are stacked with no margins or spacing so that the
 * header spans the dialog.
 */
#include "DialogPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

void DialogPage::assemble(QWidget *dialog, QWidget *header, QVBoxLayout *content, const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *button : buttons) {
        // Raises a narrow button to kMinimumButtonWidth but keeps any larger minimum already set
        // on it.
        button->setMinimumWidth(qMax(button->minimumWidth(), kMinimumButtonWidth));
        row->addWidget(button);
    }
    content->setContentsMargins(18, 16, 18, 16);
    content->addLayout(row);

    auto *page = new QVBoxLayout(dialog);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(header);
    page->addLayout(content);
    // SetFixedSize makes the dialog take its layout's size hint, so the user cannot resize it.
    page->setSizeConstraint(QLayout::SetFixedSize);
}
