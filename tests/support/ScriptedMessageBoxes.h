#pragma once

#include "MessageBoxService.h"

#include <QList>
#include <QStringList>

// Answers message boxes from a script and remembers what was shown.
class ScriptedMessageBoxes : public MessageBoxService
{
public:
    struct Shown {
        QString text;
        Buttons buttons;
        Icon icon;
        QString title;
    };

    // Answers given in order; when they run out, Yes/No boxes get No and
    // OK/Cancel boxes Cancel.
    QList<Answer> answers;
    QList<Shown> shown;

    Answer show(const QString &text, Buttons buttons, Icon icon, const QString &title = QString()) override
    {
        shown.append({text, buttons, icon, title});
        if (!answers.isEmpty())
            return answers.takeFirst();
        if (buttons == Buttons::YesNo)
            return Answer::No;
        return buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
    }
};
