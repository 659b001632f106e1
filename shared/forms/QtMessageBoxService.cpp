/*
 * Shows each message as a modal QMessageBox over the given parent and maps the button pressed onto
 * a MessageBoxService answer.
 */
#include "QtMessageBoxService.h"

#include <QApplication>
#include <QMessageBox>

QtMessageBoxService::QtMessageBoxService(QWidget *parent)
    : m_parent(parent)
{
}

MessageBoxService::Answer QtMessageBoxService::show(const QString &text, Buttons buttons, Icon icon,
                                                    const QString &title)
{
    QMessageBox box(m_parent);
    // Without a title the application name is used, and CRLF becomes a plain newline for the
    // dialog text.
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (icon) {
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::None: break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Any result other than Yes, such as closing the box with Escape, counts as No; in the
        // same way anything but Ok counts as Cancel below.
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    if (buttons == Buttons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    }
    // Every other button set shows only OK and answers Ok, however the box was closed.
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}
