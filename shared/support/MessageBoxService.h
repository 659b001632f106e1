#pragma once

#include <QString>

// Every message box of the client goes through this, so that tests can read
// what was shown and give the answer a user would.
class MessageBoxService
{
public:
    enum class Buttons { Ok, YesNo, OkCancel };
    enum class Icon { None, Critical, Question, Exclamation, Information };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~MessageBoxService() = default;
    // An empty title means the program's own title.
    virtual Answer show(const QString &text, Buttons buttons, Icon icon, const QString &title = QString()) = 0;
};
