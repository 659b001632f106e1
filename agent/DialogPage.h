#pragma once

#include <QList>

class QPushButton;
class QVBoxLayout;
class QWidget;

// The page all of the agent's small dialogs share: the header banner edge to
// edge on top, the content below it, and the buttons in a row at the bottom
// right. The dialog keeps the size its content asks for.
class DialogPage
{
public:
    static constexpr int kMinimumButtonWidth = 88;

    // Lays out `dialog`: `header`, then `content` (filled by the caller, who
    // also chooses its spacing) followed by the row of `buttons`.
    static void assemble(QWidget *dialog, QWidget *header, QVBoxLayout *content, const QList<QPushButton *> &buttons);
};
