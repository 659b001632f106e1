/*
 * Implements LogDisplay with a Qt list widget, so log code drives this window only through the
 * five overrides.
 */
#pragma once

#include "LogDisplay.h"

#include <QWidget>

class QListWidget;
class QPushButton;

// "DEBUG LOG": mirrors the log's lines while debugging.
class frmLog : public QWidget, public LogDisplay
{
    Q_OBJECT
public:
    explicit frmLog(QWidget *parent = nullptr);

    void appendLine(const QString &line) override;
    int lineCount() const override;
    void removeFirstLine() override;
    void setFirstLine(const QString &text) override;
    void showWindow() override;

    QListWidget *List1 = nullptr;
    QPushButton *cmdClose = nullptr;
};
