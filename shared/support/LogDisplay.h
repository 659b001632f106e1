#pragma once

#include <QString>

// A list that mirrors the log's lines on screen (the debug log window). The
// log decides what the list holds; the list only shows it.
class LogDisplay
{
public:
    virtual ~LogDisplay() = default;
    virtual void appendLine(const QString &line) = 0;
    virtual int lineCount() const = 0;
    virtual void removeFirstLine() = 0;
    virtual void setFirstLine(const QString &text) = 0;
    virtual void showWindow() = 0;
};
