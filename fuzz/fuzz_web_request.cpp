// The reference server's web side: the request line and every target.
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
    const QByteArray request(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray method, target;
    if (CommandParser::requestLine(request, method, target) == 0)
        server.respond(target);
    return 0;
}
