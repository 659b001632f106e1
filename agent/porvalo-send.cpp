// porvalo-send: queues an e-mail for Kestrun from the command line, the way
// the mail-program plug-ins do, and stores the account when asked to.
//
//   porvalo-send --account USER PASSWORD
//   porvalo-send --to ADDRESS [--to ADDRESS...] [--subject S] [--body B] [--password P] FILE...
//
// Queuing starts Kestrun beside this program when it is not running.
#include "AppError.h"
#include "AppSettings.h"
#include "ComposeMailProcessor.h"
#include "EmailAdressValidator.h"
#include "EmailQueue.h"
#include "MessageBoxService.h"
#include "ServiceEndpoints.h"
#include "SingletonServer.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// Answers every prompt on the console: it prints the text to stderr and chooses No for yes/no
// questions, so no prompt waits for input.
class ConsoleMessageBoxes : public MessageBoxService
{
public:
    Answer show(const QString &text, Buttons buttons, Icon, const QString &) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
};

// Exit status 2 marks a usage error; the other failures below exit with 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: porvalo-send --account USER PASSWORD\n"
                 "       porvalo-send --to ADDRESS [--to ADDRESS...] [--subject S] [--body B] [--password P] FILE...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("porvalo-send"));
    SingletonServer::SetProductName(QStringLiteral("porvalo-send"));
    // Drops the program's own name, so the first element is the first option.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();

    try {
        AppSettings &settings = SingletonServer::SharedSettings();
        // Loaded before either branch, so the account store and the processor both start from the
        // stored settings.
        settings.RefreshSettings();

        if (args.first() == QLatin1String("--account")) {
            // Exactly a user and a password must follow; any more or fewer arguments is a usage
            // error.
            if (args.size() != 3)
                return usage();
            settings.setUsername(args.at(1));
            settings.setPassword(args.at(2));
            settings.SaveSettings();
            std::printf("account %s stored in %s\n", qPrintable(args.at(1)), qPrintable(settings.getSettingsFilePath()));
            return 0;
        }

        ConsoleMessageBoxes console;
        ComposeMailProcessor processor(settings, SingletonServer::SharedQueue());
        QStringList recipients;
        QString subject, body;
        for (int i = 0; i < args.size(); ++i) {
            const QString &arg = args.at(i);
            // An option given as the last argument has no value. It then falls through to the "--"
            // test and gets the usage text: for example "file.pdf --to" exits with 2.
            const bool hasValue = i + 1 < args.size();
            if (arg == QLatin1String("--to") && hasValue)
                recipients << args.at(++i);
            else if (arg == QLatin1String("--subject") && hasValue)
                subject = args.at(++i);
            else if (arg == QLatin1String("--body") && hasValue)
                body = args.at(++i);
            else if (arg == QLatin1String("--password") && hasValue)
                processor.setPassword(args.at(++i));
            else if (arg.startsWith(QLatin1String("--")))
                return usage();
            else if (QFileInfo(arg).isFile())
                processor.AddAttachment(QFileInfo(arg).absoluteFilePath());
            else {
                std::fprintf(stderr, "not a file: %s\n", qPrintable(arg));
                return 1;
            }
        }
        // Checked after parsing and before validating, so a missing recipient or file gives the
        // usage text rather than an address error.
        if (recipients.isEmpty() || processor.GetEmail()->NumberOfAttachments() == 0)
            return usage();
        for (const QString &to : recipients) {
            // A prompt from the validator is answered by the console class, and an address that
            // fails the check stops the run before anything is queued.
            if (!EmailAdressValidator::ValidateEmailAddress(to, 2, console)) {
                std::fprintf(stderr, "not a valid address: %s\n", qPrintable(to));
                return 1;
            }
            processor.AddRecipient(to);
        }
        processor.setSubject(subject);
        // A two-character backslash-n typed in the shell becomes CRLF, so "Hi\nBye" is sent as two
        // lines.
        processor.setBody(body.replace(QStringLiteral("\\n"), QStringLiteral("\r\n")));
        processor.PrepareSendEmail();
        std::printf("queued %s\ndownload link: %s\n", qPrintable(processor.GetEmail()->get_ID()),
                    qPrintable(processor.DownloadLink()));
        return 0;
    } catch (const AppError &error) {
        // Only AppError is caught here; it is reported on one line with status 1.
        std::fprintf(stderr, "porvalo-send: %s\n", error.what());
        return 1;
    }
}
