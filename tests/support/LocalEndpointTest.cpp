/*
 * Checks that LocalEndpoint::pathFor accepts the fallback endpoint folder under TMPDIR only when
 * this user made it private. It throws AppError when the folder is open to others, is owned by
 * another user or is a symbolic link. XDG_RUNTIME_DIR is removed and TMPDIR pointed into the test
 * folder so the fallback is taken, and both are restored at the end.
 */
#include "AppError.h"
#include "LocalEndpoint.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

// Without XDG_RUNTIME_DIR the endpoint lives in /tmp/porvalo-<uid>, a name
// anyone can guess: a folder another user made first held our endpoint, and
// the agent ended as "running already".
TEST(LocalEndpoint, FallbackFolderMustBeThisUsersAlone)
{
    TestEnvironment env;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(env.root()));
    // The folder name carries the real user id, as pathFor derives it.
    const QString folder = env.root() + QStringLiteral("/porvalo-%1").arg(::getuid());

    const struct {
        const char *name;
        std::function<void()> prepare;
        bool accepted;
    } cases[] = {
        {"made by us", [] {}, true},
        {"open to others", [&] { ::chmod(QFile::encodeName(folder).constData(), 0777); }, false},
        {"owned by another user",
         [&] { ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0); }, false},
        {"a link to a folder of ours",
         [&] {
             // The link target is private and ours, so only the link itself can cause the refusal.
             QDir().mkdir(env.path("elsewhere"));
             ::chmod(QFile::encodeName(env.path("elsewhere")).constData(), 0700);
             ASSERT_TRUE(QFile::link(env.path("elsewhere"), folder));
         },
         false},
    };
    for (const auto &c : cases) {
        // Both removals are needed: remove deletes a link left by an earlier case,
        // removeRecursively a real folder.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        // These two cases start with no folder: in the first pathFor must create it, and for the
        // link the name must be free.
        if (std::string(c.name) != "made by us" && std::string(c.name) != "a link to a folder of ours") {
            ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        }
        c.prepare();
        if (c.accepted) {
            EXPECT_EQ(LocalEndpoint::pathFor("Kestrun"), folder + "/porvalo-Kestrun") << c.name;
        } else {
            EXPECT_THROW(LocalEndpoint::pathFor("Kestrun"), AppError) << c.name;
        }
    }
    QFile::remove(folder);
    QDir(folder).removeRecursively();
    // XDG_RUNTIME_DIR is set again even if it was unset before; TMPDIR is unset when it had no
    // value.
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}
