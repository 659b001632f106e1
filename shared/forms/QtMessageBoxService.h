#pragma once

#include "MessageBoxService.h"

class QWidget;

// Message boxes shown for real, as modal dialogs over `parent`.
class QtMessageBoxService : public MessageBoxService
{
public:
    explicit QtMessageBoxService(QWidget *parent = nullptr);
    Answer show(const QString &text, Buttons buttons, Icon icon, const QString &title = QString()) override;

private:
    QWidget *m_parent;
};
