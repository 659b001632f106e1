// The hook library against an endpoint that misbehaves: whatever comes from
// it, the plug-in keeps running and is served by the next proper start.
#include "EventLoop.h"
#include "OEHookLibrary.h"
#include "OEHookWire.h"
#include "OEXInit.h"
#include "TestEnvironment.h"

#include <QCborMap>
#include <QCborValue>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Reads the library's greeting on a fresh connection and gives its sequence number.
qint64 greeting(QLocalSocket &socket)
{
    QByteArray buffer;
    QCborMap hello;
    runUntil([&] {
        buffer += socket.readAll();
        return OEHookWire::takeFrame(buffer, hello) == OEHookWire::Take::Frame;
    });
    return hello.value(QStringLiteral("o")).toString() == QLatin1String("hello")
               ? hello.value(QStringLiteral("s")).toInteger(-1)
               : -1;
}

QByteArray header(quint32 size)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(size, out.data());
    return out;
}

} // namespace

TEST(HookLibraryEndpoint, BrokenAnswersEndTheRunAndTheNextStartIsServed)
{
    TestEnvironment env;
    OEHookLibrary library;
    ASSERT_TRUE(library.load(QStringLiteral(PORVALO_OEHOOK_LIBRARY))) << library.errorString().toStdString();
    int inits = 0, shutdowns = 0;
    {
        OEXInit init(library);
        QObject::connect(&init, &OEXInit::OnInitOEX, [&] { ++inits; });
        QObject::connect(&init, &OEXInit::OnShutdownOEX, [&] { ++shutdowns; });

        // Nobody there yet: the library keeps knocking without a word to the plug-in.
        runUntil([] { return false; }, 600);
        QLocalServer server;
        ASSERT_TRUE(server.listen(OEHookWire::endpointPath()));

        const QByteArray broken[] = {
            header(0x7fffffff),                  // a size beyond any limit
            header(5) + QByteArray("\xff\xff\xff\xff\xff", 5), // no CBOR at all
            header(1) + QByteArray(1, '\x01'),   // CBOR, but no map
        };
        for (const QByteArray &answer : broken) {
            ASSERT_TRUE(runUntil([&] { return server.hasPendingConnections(); }, 5000));
            QLocalSocket *socket = server.nextPendingConnection();
            ASSERT_GE(greeting(*socket), 0);
            socket->write(answer);
            socket->flush();
            EXPECT_TRUE(runUntil([&] { return socket->state() == QLocalSocket::UnconnectedState; }))
                << "the library hangs up on a broken stream";
            delete socket;
        }
        EXPECT_EQ(inits, 0);

        // A proper start, then garbage in the middle of the run: the run ends.
        ASSERT_TRUE(runUntil([&] { return server.hasPendingConnections(); }, 5000));
        QLocalSocket *socket = server.nextPendingConnection();
        QCborMap reply;
        reply.insert(QStringLiteral("k"), OEHookWire::Reply);
        reply.insert(QStringLiteral("s"), greeting(*socket));
        reply.insert(QStringLiteral("r"), 0);
        socket->write(OEHookWire::frame(reply));
        socket->flush();
        ASSERT_TRUE(runUntil([&] { return inits == 1; }));
        socket->write(header(0x7fffffff));
        socket->flush();
        EXPECT_TRUE(runUntil([&] { return shutdowns == 1; }));
        delete socket;
        // And it knocks again for the next start.
        EXPECT_TRUE(runUntil([&] { return server.hasPendingConnections(); }, 5000));
    }
}
