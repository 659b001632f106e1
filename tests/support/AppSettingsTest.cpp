/*
 * Tests AppSettings against a per-user data directory supplied by TestEnvironment: where it places
 * its application directory, the settings file it writes there and how it reads that file back.
 * Credentials are stored enciphered with modCryptText under kKey, so tests build files by hand
 * with EncryptText and element() and then check what RefreshSettings() makes of them. The cases
 * cover defaults and permissions, endpoint overrides from the environment, damaged files and files
 * enciphered with another key, fallback directories when the usual one cannot be used, and a
 * settings file replaced by a FIFO or a symbolic link. Each test calls RefreshSettings() before
 * reading values.
 */
#include "AppError.h"
#include "AppSettings.h"
#include "ApplicationLog.h"
#include "ProgramLocation.h"
#include "TestEnvironment.h"
#include "modCryptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The key the settings file is enciphered with. A saved user name deciphers with it, and files
// built with it read back, while ciphers made with another key do not.
const QByteArray kKey = QByteArrayLiteral("lindenKEY407216935");

// Returns the permission bits of path, set-id and sticky bits included, or -1 when stat() fails.
// stat() follows symbolic links, so a link reports its target's mode.
int unixMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

class AppSettingsTest : public ::testing::Test
{
protected:
    // Ends in a slash, the form getApplicationDirectory() returns.
    QString appDir() const { return env.dataHome() + QStringLiteral("/Porvalo/"); }
    QString settingsFile() const { return appDir() + QStringLiteral("settings.cfg"); }

    // Builds one element as a saved file lays it out: opening tag, value and closing tag, each on
    // its own CR LF line.
    QByteArray element(const char *tag, const QByteArray &value)
    {
        return QByteArray("<") + tag + ">\r\n" + value + "\r\n</" + tag + ">\r\n";
    }

    TestEnvironment env;
};

} // namespace

TEST_F(AppSettingsTest, FreshUserGetsPreparedDirectoryAndDefaults)
{
    AppSettings settings(env.log());
    // A fresh user has no directory yet. This call creates it with MailQueue and testQueue, leaves
    // testQueue empty and writes an empty settings file.
    settings.RefreshSettings();

    EXPECT_EQ(settings.getApplicationDirectory(), appDir());
    EXPECT_TRUE(QFileInfo(appDir() + "MailQueue").isDir());
    EXPECT_TRUE(QDir(appDir() + "MailQueue").isEmpty());
    EXPECT_TRUE(QDir(appDir() + "testQueue").isEmpty());
    EXPECT_EQ(QFileInfo(settingsFile()).size(), 0);
    // The directory is open only to its owner (0700), and the file is readable and writable only
    // by them (0600).
    EXPECT_EQ(unixMode(appDir()), 0700);
    EXPECT_EQ(unixMode(settingsFile()), 0600);

    EXPECT_TRUE(settings.getUsername().isEmpty());
    EXPECT_TRUE(settings.getPassword().isEmpty());
    EXPECT_TRUE(settings.getAccountGUID().isEmpty());
    EXPECT_TRUE(settings.getDisplayProgressPopup());
    EXPECT_TRUE(settings.getDebugMode());
    EXPECT_EQ(settings.getMinimalFileSize(), 0);
    EXPECT_EQ(settings.getNumericVersion(), 3002002);
    EXPECT_EQ(settings.getMailQueueDirectory(), appDir() + "MailQueue/");
    EXPECT_EQ(settings.getResellerHeaderLocation(), appDir() + "dialog_banner_reseller.jpg");
}

TEST_F(AppSettingsTest, EndpointsAreBuiltInUnlessOverridden)
{
    AppSettings settings(env.log());
    // The override variables are cleared first, in case the environment running the tests sets
    // them.
    qunsetenv("PORVALO_SERVER");
    qunsetenv("PORVALO_WEB");
    qunsetenv("PORVALO_SHORTLINK");
    settings.RefreshSettings();
    EXPECT_EQ(settings.getRemoteServerAddress(), "transfer.porvalo.net");
    EXPECT_EQ(settings.getRemoteServerPort(), 443);
    EXPECT_EQ(settings.getUpdateLatestVersionUrl(), "https://secure.porvalo.net/website/pages/updates/clientversion.asp");
    EXPECT_EQ(settings.getUpdateDownloadUrl(), "https://secure.porvalo.net/website/pages/updates/downloadupdates.asp");
    EXPECT_EQ(settings.getUpdateHeaderImageCheckUrl(), "https://secure.porvalo.net/pages/updates/headerupdate.asp");
    EXPECT_EQ(settings.getOnlineSystemRoot(), "https://secure.porvalo.net/");
    EXPECT_EQ(settings.getCommercialWebsiteRoot(), "https://secure.porvalo.net/website/");
    EXPECT_EQ(settings.getFileDownloadUrl(), "http://get.porvalo.net/?e=");

    qputenv("PORVALO_SERVER", "127.0.0.1:18443");
    qputenv("PORVALO_WEB", "http://127.0.0.1:18080/");
    qputenv("PORVALO_SHORTLINK", "http://localhost:18081");
    // Values are taken at this call: the variables are unset right after, yet the getters still
    // return the overrides.
    settings.RefreshSettings();
    qunsetenv("PORVALO_SERVER");
    qunsetenv("PORVALO_WEB");
    qunsetenv("PORVALO_SHORTLINK");
    EXPECT_EQ(settings.getRemoteServerAddress(), "127.0.0.1");
    EXPECT_EQ(settings.getRemoteServerPort(), 18443);
    EXPECT_EQ(settings.getOnlineSystemRoot(), "http://127.0.0.1:18080/");
    EXPECT_EQ(settings.getUpdateLatestVersionUrl(), "http://127.0.0.1:18080/website/pages/updates/clientversion.asp");
    EXPECT_EQ(settings.getFileDownloadUrl(), "http://localhost:18081/?e=");
}

TEST_F(AppSettingsTest, SaveAndRefreshRoundTrip)
{
    {
        AppSettings settings(env.log());
        settings.RefreshSettings();
        settings.setUsername(QStringLiteral("Ann.Example@mail.test"));
        // The password holds &, #, +, % and a non-ASCII letter, and none of them may change on the
        // way through the file.
        settings.setPassword(QStringLiteral("p&ss #1 +%é"));
        settings.setAccountGUID(QStringLiteral("7F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516"));
        settings.setMinimalFileSize(1048576);
        settings.setDisplayProgressPopup(false);
        settings.SaveSettings();
    }
    const QByteArray saved = TestEnvironment::readFile(settingsFile());
    const QList<QByteArray> lines = saved.split('\n');
    // Five elements of three lines each make fifteen CR LF lines. Splitting on LF leaves an empty
    // sixteenth part after the last one.
    ASSERT_EQ(lines.size(), 16) << "fifteen CR LF lines";
    // The file's order is UserName, Password, MinimalFileSize, DisplayProgressPopup, AccountGUID.
    // Each split line keeps its CR, and the boolean is written as False.
    EXPECT_EQ(lines[0], "<UserName>\r");
    EXPECT_EQ(lines[6], "<MinimalFileSize>\r");
    EXPECT_EQ(lines[7], "1048576\r");
    EXPECT_EQ(lines[10], "False\r");
    EXPECT_EQ(lines[14], "</AccountGUID>\r");
    // The cipher line, without its CR, deciphers with kKey to the user name, so the name is not
    // stored in plain text.
    EXPECT_EQ(modCryptText::DecryptText(lines[1].chopped(1), kKey), "Ann.Example@mail.test");
    EXPECT_EQ(unixMode(settingsFile()), 0600);

    // A second object reads the file the first one wrote, so nothing is carried over in memory.
    AppSettings reread(env.log());
    reread.RefreshSettings();
    EXPECT_EQ(reread.getUsername(), "Ann.Example@mail.test");
    EXPECT_EQ(reread.getPassword(), QStringLiteral("p&ss #1 +%é"));
    EXPECT_EQ(reread.getAccountGUID(), "7F3A5C8E-1B2D-4E6F-9A0B-C1D2E3F40516");
    EXPECT_EQ(reread.getMinimalFileSize(), 1048576);
    EXPECT_FALSE(reread.getDisplayProgressPopup());
}

TEST_F(AppSettingsTest, EmptyCredentialsAreWrittenAsError)
{
    AppSettings settings(env.log());
    settings.RefreshSettings();
    settings.setUsername(QStringLiteral("ann@mail.test"));
    settings.setPassword(QStringLiteral("secret"));
    settings.SaveSettings();
    // An empty GUID is written as the word ERROR in place of a cipher, and it reads back as that
    // word.
    EXPECT_TRUE(TestEnvironment::readFile(settingsFile()).endsWith("<AccountGUID>\r\nERROR\r\n</AccountGUID>\r\n"));
    settings.RefreshSettings();
    EXPECT_EQ(settings.getAccountGUID(), "ERROR") << "an empty GUID cannot be enciphered";
    EXPECT_EQ(settings.getUsername(), "ann@mail.test");

    // An empty user name is also saved as ERROR. On reading, though, the file is deleted and both
    // credentials come back empty.
    settings.setUsername(QString());
    settings.SaveSettings();
    EXPECT_TRUE(TestEnvironment::readFile(settingsFile()).startsWith("<UserName>\r\nERROR\r\n</UserName>\r\n"));
    settings.RefreshSettings();
    EXPECT_TRUE(settings.getUsername().isEmpty());
    EXPECT_TRUE(settings.getPassword().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(settingsFile())) << "a user name that does not decipher deletes the file";
}

TEST_F(AppSettingsTest, ElementsInAnyOrderWithLinesBetween)
{
    const QByteArray user = modCryptText::EncryptText("bob@mail.test", kKey);
    const QByteArray password = modCryptText::EncryptText("hunter2", kKey);
    // Stray text, blank lines and an unknown element sit among the known ones, in an order unlike
    // the saved one, and the boolean is lower case. All four known values still load.
    TestEnvironment::writeFile(settingsFile(), "stray line\r\n" + element("DisplayProgressPopup", "false") + "\r\n\r\n"
                                                   + element("Password", password) + "<Unknown>\r\nx\r\n</Unknown>\r\n"
                                                   + element("MinimalFileSize", "42") + element("UserName", user));
    AppSettings settings(env.log());
    settings.RefreshSettings();
    EXPECT_EQ(settings.getUsername(), "bob@mail.test");
    EXPECT_EQ(settings.getPassword(), "hunter2");
    EXPECT_EQ(settings.getMinimalFileSize(), 42);
    EXPECT_FALSE(settings.getDisplayProgressPopup());
}

TEST_F(AppSettingsTest, DamagedFilesClearTheCredentialsAndAreDeleted)
{
    const QByteArray user = modCryptText::EncryptText("bob@mail.test", kKey);
    const QByteArray password = modCryptText::EncryptText("hunter2", kKey);
    const QByteArray guid = modCryptText::EncryptText("GUID-1", kKey);
    const QByteArray good = element("UserName", user) + element("Password", password) + element("AccountGUID", guid);
    // Character 40 of the cipher becomes Z, which is not a hex digit.
    QByteArray notHex = user;
    notHex[40] = 'Z';
    // Each case is a whole file. The garbage literal passes its length, 14, because it starts with
    // a NUL byte: NUL, 0xFF, CR LF and the ten characters of <Password>. The stamp case writes 6C
    // over two hex digits at offset 18 of the user cipher.
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"garbage", good + QByteArray("\x00\xff\r\n<Password>", 14)},
        {"tag on the last line", good + "<MinimalFileSize>"},
        {"tag and value at the end", good + "<MinimalFileSize>\r\n12"},
        {"value that does not convert", good + element("MinimalFileSize", "many")},
        {"boolean that does not convert", good + element("DisplayProgressPopup", "perhaps")},
        {"cipher that is not hexadecimal", element("UserName", notHex) + element("Password", password)},
        {"user name of another key", element("UserName", modCryptText::EncryptText("bob", "anotherKEY40721693")) + element("Password", password)},
        {"stamp length of zero", element("UserName", user.left(18) + "6C" + user.mid(20)) + element("Password", password)},
    };
    // A new AppSettings per case keeps earlier values out. Every case must leave both credentials
    // empty, the size at 0 and the file deleted.
    for (const auto &c : cases) {
        TestEnvironment::writeFile(settingsFile(), c.content);
        AppSettings settings(env.log());
        settings.RefreshSettings();
        EXPECT_TRUE(settings.getUsername().isEmpty()) << c.name;
        EXPECT_TRUE(settings.getPassword().isEmpty()) << c.name;
        EXPECT_EQ(settings.getMinimalFileSize(), 0) << c.name;
        EXPECT_FALSE(QFileInfo::exists(settingsFile())) << c.name;
    }
}

TEST_F(AppSettingsTest, PasswordOfAnotherKeyReadsAsError)
{
    // Only the password uses another key. It reads as ERROR while the kKey user name loads and the
    // file stays, unlike a user name of another key, which deletes the file.
    TestEnvironment::writeFile(settingsFile(), element("UserName", modCryptText::EncryptText("bob", kKey))
                                                   + element("Password", modCryptText::EncryptText("pw", "anotherKEY40721693")));
    AppSettings settings(env.log());
    settings.RefreshSettings();
    EXPECT_EQ(settings.getUsername(), "bob");
    EXPECT_EQ(settings.getPassword(), "ERROR");
    EXPECT_TRUE(QFileInfo::exists(settingsFile()));
}

TEST_F(AppSettingsTest, UnusableDirectoryFallsBackBesideTheProgram)
{
    // A file where the application directory must be: permissions would not stop root.
    TestEnvironment::writeFile(env.dataHome() + "/Porvalo", "not a directory");
    // The fallback is temp/UserData/<last part of the test root>/ beside the program. It lies
    // outside the test root, so it is cleared before the test and again at the end.
    const QString fallback = ProgramLocation::directory() + "/temp/UserData/" + QFileInfo(env.root()).fileName() + "/";
    QDir(fallback).removeRecursively();

    AppSettings settings(env.log());
    settings.RefreshSettings();
    EXPECT_EQ(settings.getApplicationDirectory(), fallback);
    EXPECT_TRUE(QFileInfo(fallback + "MailQueue").isDir());
    EXPECT_TRUE(QFileInfo::exists(fallback + "settings.cfg"));
    const QByteArray log = TestEnvironment::readFile(env.log().logFilePath());
    // The log records both the failed directory test and the directory the program switched to.
    EXPECT_TRUE(log.contains("TestAppDir failed, AppDir reset: " + fallback.toUtf8()));
    EXPECT_TRUE(log.contains("TestApplicationDirectory() error-strAppDir: "));
    QDir(fallback).removeRecursively();
}

TEST_F(AppSettingsTest, NoUsableDirectoryAtAllIsReportedToTheCaller)
{
    TestEnvironment::writeFile(env.dataHome() + "/Porvalo", "not a directory");
    const QString userData = ProgramLocation::directory() + "/temp/UserData";
    const QString fallback = userData + "/" + QFileInfo(env.root()).fileName();
    // A file at the fallback path blocks that directory too, so RefreshSettings() throws AppError
    // instead of returning without a directory.
    TestEnvironment::writeFile(fallback, "blocks the fallback too");

    AppSettings settings(env.log());
    EXPECT_THROW(settings.RefreshSettings(), AppError);
    EXPECT_TRUE(TestEnvironment::readFile(env.log().logFilePath()).contains("New TestAppDir also failed"));
    // The blocking file lies beside the program, outside the test root, so it is removed by hand.
    QFile::remove(fallback);
}

namespace {

// Saves a complete account through a fresh AppSettings and returns the file's bytes for a later
// byte-for-byte comparison.
QByteArray savedAccount(TestEnvironment &env)
{
    AppSettings settings(env.log());
    settings.RefreshSettings();
    settings.setUsername(QStringLiteral("ann@mail.test"));
    settings.setPassword(QStringLiteral("secret"));
    settings.setAccountGUID(QStringLiteral("GUID-1"));
    settings.SaveSettings();
    return TestEnvironment::readFile(settings.getSettingsFilePath());
}

} // namespace

// Two programs starting at once both test the shared testQueue/: one saw the
// other's test file vanish, counted its test as failed and deleted settings.cfg.
TEST_F(AppSettingsTest, DirectoryTestReadsOnlyItsOwnFileAndNeverDeletesTheAccount)
{
    const QByteArray saved = savedAccount(env);
    // Another program's test file, gone by the time we would read it.
    ASSERT_TRUE(QFile::link(appDir() + "testQueue/vanished.txt", appDir() + "testQueue/other.txt"));
    {
        // The link points at a file that does not exist, standing for a test file another program
        // removed in between. The directory test must still pass and the account must load.
        AppSettings settings(env.log());
        settings.RefreshSettings();
        EXPECT_EQ(settings.getApplicationDirectory(), appDir()) << "the test passed";
        EXPECT_EQ(settings.getUsername(), "ann@mail.test");
    }

    // A test that really fails (here: testQueue cannot be made) leaves the
    // account where it is; the program works from the fallback meanwhile.
    QDir(appDir() + "testQueue").removeRecursively();
    // A plain file named testQueue keeps the test directory from being made, which is a real
    // failure.
    TestEnvironment::writeFile(appDir() + "testQueue", "in the way");
    AppSettings settings(env.log());
    settings.RefreshSettings();
    // The program moves to the fallback, while settings.cfg in the usual place keeps exactly the
    // bytes saved before.
    EXPECT_NE(settings.getApplicationDirectory(), appDir());
    EXPECT_EQ(TestEnvironment::readFile(settingsFile()), saved);
    // The fallback lies beside the program, outside the test root, so it is removed here.
    QDir(settings.getApplicationDirectory()).removeRecursively();
}

TEST_F(AppSettingsTest, ReaderGoesOnAfterAnErrorAndKeepsGuidAndPopup)
{
    const QByteArray user = modCryptText::EncryptText("bob@mail.test", kKey);
    // MinimalFileSize does not convert, and the GUID and popup elements come after it in the file.
    TestEnvironment::writeFile(settingsFile(), element("UserName", user) + element("MinimalFileSize", "many")
                                                   + element("AccountGUID", modCryptText::EncryptText("GUID-7", kKey))
                                                   + element("DisplayProgressPopup", "False"));
    AppSettings settings(env.log());
    settings.RefreshSettings();
    EXPECT_EQ(settings.getAccountGUID(), "GUID-7") << "read after the error";
    EXPECT_FALSE(settings.getDisplayProgressPopup()) << "read after the error";
    EXPECT_TRUE(settings.getUsername().isEmpty()) << "a damaged file clears the credentials";
    EXPECT_FALSE(QFileInfo::exists(settingsFile()));
}

TEST_F(AppSettingsTest, SettingsFileThatIsNotARegularFile)
{
    // The directory has to exist before mkfifo() can make a pipe in it.
    QDir().mkpath(appDir());
    // A FIFO hung the reader for ever in open().
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600), 0);
    {
        AppSettings settings(env.log());
        settings.RefreshSettings();
        EXPECT_TRUE(settings.getUsername().isEmpty());
        // The pipe is replaced by an empty regular file, and no credentials are read from it.
        EXPECT_TRUE(QFileInfo(settingsFile()).isFile()) << "replaced by an empty settings file";
    }

    // A link in its place is never written through: its target stays as it was.
    const QString target = env.path("victim.txt");
    TestEnvironment::writeFile(target, "precious");
    QFile::remove(settingsFile());
    // The link points at a file outside the directory, and reading must leave that target as it
    // was.
    ASSERT_TRUE(QFile::link(target, settingsFile()));
    AppSettings settings(env.log());
    settings.RefreshSettings();
    EXPECT_EQ(TestEnvironment::readFile(target), "precious");
    QFile::remove(settingsFile());
    ASSERT_TRUE(QFile::link(target, settingsFile())) << "planted again before the save";
    settings.setUsername(QStringLiteral("ann@mail.test"));
    settings.setPassword(QStringLiteral("secret"));
    // Saving with the link back in place puts a regular file where the link was, the target keeps
    // its text, and the reread finds the saved user.
    settings.SaveSettings();
    EXPECT_EQ(TestEnvironment::readFile(target), "precious");
    EXPECT_FALSE(QFileInfo(settingsFile()).isSymLink());
    AppSettings reread(env.log());
    reread.RefreshSettings();
    EXPECT_EQ(reread.getUsername(), "ann@mail.test");
}

TEST_F(AppSettingsTest, LoosePermissionsOfAnExistingDirectoryAreTightened)
{
    // The directory, MailQueue and the file start out with wider modes than a fresh setup gives
    // them: 0755, 0777 and 0644.
    QDir().mkpath(appDir() + "MailQueue");
    TestEnvironment::writeFile(settingsFile(), "");
    ::chmod(QFile::encodeName(appDir()).constData(), 0755);
    ::chmod(QFile::encodeName(appDir() + "MailQueue").constData(), 0777);
    ::chmod(QFile::encodeName(settingsFile()).constData(), 0644);
    AppSettings settings(env.log());
    settings.RefreshSettings();
    // Each is narrowed: the directory and MailQueue to 0700, the settings file to 0600.
    EXPECT_EQ(unixMode(appDir()), 0700);
    EXPECT_EQ(unixMode(appDir() + "MailQueue"), 0700);
    EXPECT_EQ(unixMode(settingsFile()), 0600);
}
