// The reference server's web side: the request line, every target, and the
// session cookie the signed-in pages read (the input's second line).
#include "AccountStore.h"
#include "CommandLog.h"
#include "CommandParser.h"
#include "FuzzEnvironment.h"
#include "ServerOptions.h"
#include "WebServer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzEnvironment::instance();
    static ServerOptions options;
    static AccountStore accounts;
    static CommandLog log;
    static WebServer server(options, accounts, log);
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray request = lineEnd < 0 ? input : input.left(lineEnd);
    const QByteArray cookies = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    QByteArray method, target;
    if (CommandParser::requestLine(request, method, target) == 0)
        server.respond(target, cookies);
    return 0;
}
