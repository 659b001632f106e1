// The client's communicator fed whole conversations through the scripted
// socket. The input is a script, one step per line:
//   R<text>  the server sends <text> CR LF      r<text>  the same without CR LF
//   S        the socket reports a send complete  C        the server closes
//   E<n>     a socket error number n             N        the next e-mail starts
//   X        the transfer is cancelled           D        the client disconnects
// The conversation starts with a connect and the first e-mail is sent after
// the login, as the agent does.
#include "FuzzEnvironment.h"
#include "ScriptedMessageBoxes.h"
#include "ScriptedSocket.h"
#include "ServerCommunicator.h"

#include <cstdint>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

EmailPtr makeEmail(AppSettings &settings, const QString &root)
{
    static const QString big = [&] {
        const QString path = root + QStringLiteral("/big.bin");
        writeFile(path, QByteArray(3000, 'b'));
        writeFile(root + QStringLiteral("/empty.bin"), QByteArray());
        return path;
    }();
    auto email = std::make_shared<Email>(settings);
    email->set_ID(QStringLiteral("0F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516"));
    email->set_EmailSource(Email::ComposeWindow);
    email->set_Subject(QStringLiteral("Figures"));
    email->set_Password(QStringLiteral("pw"));
    email->set_Body(QStringLiteral("line one\r\nline two"));
    email->AddRecipient(QStringLiteral("r1@mail.test"));
    email->AddRecipient(QStringLiteral("r2@mail.test"));
    for (const QString &path : {big, root + QStringLiteral("/empty.bin")}) {
        auto attachment = std::make_shared<EmailAttachment>();
        attachment->set_FilePath(path);
        email->AddAttachment(attachment);
    }
    return email;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment &environment = FuzzEnvironment::instance();
    AppSettings &settings = environment.settings();
    settings.setUsername(QStringLiteral("ann@mail.test"));
    settings.setPassword(QStringLiteral("secret"));
    ScriptedMessageBoxes boxes;
    ScriptedSocket socket;
    ServerCommunicator communicator(settings, environment.log(), boxes);
    communicator.SetSocket(&socket);
    QObject::connect(&communicator, &ServerCommunicator::ConnectedToServer, &communicator,
                     [&] { communicator.SendEmail(makeEmail(settings, environment.root())); });
    communicator.ConnectToServer();

    const QByteArray script(reinterpret_cast<const char *>(data), qsizetype(size));
    int steps = 0;
    for (const QByteArray &line : script.split('\n')) {
        if (++steps > 2000 || line.isEmpty())
            break;
        const QByteArray rest = line.mid(1);
        switch (line.at(0)) {
        case 'R': socket.reply(rest + "\r\n"); break;
        case 'r': socket.reply(rest); break;
        case 'S': socket.completeSend(); break;
        case 'C': socket.peerClose(); break;
        case 'E': socket.fail(rest.toInt()); break;
        case 'N': communicator.SendEmail(makeEmail(settings, environment.root())); break;
        case 'X': communicator.CancelTransfer(); break;
        case 'D': communicator.Disconnect(); break;
        default: break;
        }
        socket.sends.clear();
    }
    return 0;
}
