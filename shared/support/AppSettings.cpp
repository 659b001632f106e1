#include "AppSettings.h"

#include "AppError.h"
#include "ApplicationLog.h"
#include "ElementWriter.h"
#include "FindSystemFolders.h"
#include "GUID.h"
#include "LineReader.h"
#include "ProgramLocation.h"
#include "RegularFile.h"
#include "ServiceEndpoints.h"
#include "ValueConversion.h"
#include "modCryptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kCipherKey = QByteArrayLiteral("lindenKEY407216935");
const QString kSettingsSource = QStringLiteral("AppSettings.ReadSettings");
// settings.cfg is fifteen short lines; nothing larger is ours.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyDirectory =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString encipher(const QString &value)
{
    return QString::fromLatin1(modCryptText::EncryptText(value.toUtf8(), kCipherKey));
}

QString decipher(const QByteArray &line)
{
    return QString::fromUtf8(modCryptText::DecryptText(line, kCipherKey));
}

// Creates `path` (and any missing parents) unless it exists; the last level is
// created for the owner only.
bool makeDirectory(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists())
        return false;
    QDir parent = info.absoluteDir();
    if (!parent.exists() && !parent.mkpath(QStringLiteral(".")))
        return false;
    return QDir().mkdir(path, kOwnerOnlyDirectory);
}

// The account's settings and the queue (download passwords in plain text)
// live here: a directory of ours that others may enter is closed again.
void tightenDirectory(const QString &path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) != 0)
        ::chmod(name.constData(), info.st_mode & 0700);
}

void tightenFile(const QString &path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) != 0)
        ::chmod(name.constData(), info.st_mode & 0600);
}

// A settings.cfg that is a link or anything but a regular file is taken
// away, so that nothing is ever written through it.
void removeUnlessRegular(const QString &path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        ::unlink(name.constData());
}

[[noreturn]] void directoryError(const QString &procedure, const QString &path)
{
    throw AppError(AppError::PathNotFound, QStringLiteral("AppSettings.") + procedure,
                   QStringLiteral("Path not found: %1").arg(path));
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutLastComponent(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

AppSettings::AppSettings(ApplicationLog &log)
    : m_log(log)
{
    m_log.AddDebugMessage(QStringLiteral("AppSettings.Initialize()"));
}

AppSettings::~AppSettings()
{
    try {
        m_log.AddDebugMessage(QStringLiteral("AppSettings.ClassTerminate()"));
    } catch (const AppError &) {
        // A full disk must not turn shutdown into a crash.
    }
}

void AppSettings::RefreshSettings()
{
    m_debugMode = true;
    m_displayProgressPopup = true;
    setBuiltInValues();
    AddProgrammToUserApplicationData();
    readSettingsFile();
}

void AppSettings::setBuiltInValues()
{
    const ServiceEndpoints endpoints = ServiceEndpoints::fromEnvironment(kDefaultServerPort);
    m_remoteServerAddress = endpoints.serverHost;
    m_remoteServerPort = endpoints.serverPort;
    m_updateLatestVersionUrl = endpoints.webRoot + QStringLiteral("/website/pages/updates/clientversion.asp");
    m_updateDownloadUrl = endpoints.webRoot + QStringLiteral("/website/pages/updates/downloadupdates.asp");
    m_fileDownloadUrl = endpoints.shortLinkRoot + QStringLiteral("/?e=");
    m_onlineSystemRoot = endpoints.webRoot + QStringLiteral("/");
    m_commercialWebsiteRoot = endpoints.webRoot + QStringLiteral("/website/");
    m_updateHeaderImageCheckUrl = endpoints.webRoot + QStringLiteral("/pages/updates/headerupdate.asp");
    m_numericVersion = kNumericVersion;
}

void AppSettings::AddProgrammToUserApplicationData()
{
    m_log.AddDebugMessage(QStringLiteral("Start AppSettings.AddProgrammToUserApplicationData()"));

    const QString appData = FindSystemFolders::GetSpecialFolderPath(FindSystemFolders::AppDataRoaming);
    QString directory = appData + QStringLiteral("/Porvalo/");
    m_log.AddDebugMessage(QStringLiteral("TestAppDir: ") + directory);
    if (TestApplicationDirectory(directory)) {
        m_log.AddDebugMessage(QStringLiteral("TestAppDir completed succesfully"));
    } else {
        const QString profileFolder = lastComponent(withoutLastComponent(appData));
        directory = ProgramLocation::directory() + QStringLiteral("/temp/UserData/") + profileFolder + QLatin1Char('/');
        m_log.AddDebugMessage(QStringLiteral("TestAppDir failed, AppDir reset: ") + directory);
        if (!TestApplicationDirectory(directory))
            m_log.AddDebugMessage(QStringLiteral("New TestAppDir also failed"));
    }

    m_applicationDirectory = directory;
    m_settingsFilePath = directory + QStringLiteral("settings.cfg");
    m_resellerHeaderLocation = directory + QStringLiteral("dialog_banner_reseller.jpg");
    m_mailQueueDirectory = directory + QStringLiteral("MailQueue/");
    prepareApplicationDirectory();

    m_log.AddDebugMessage(QStringLiteral("Finished AppSettings.AddProgrammToUserApplicationData()"));
}

void AppSettings::prepareApplicationDirectory()
{
    const QString procedure = QStringLiteral("AddProgrammToUserApplicationData");
    if (!makeDirectory(m_applicationDirectory))
        directoryError(procedure, m_applicationDirectory);
    tightenDirectory(m_applicationDirectory);
    if (!makeDirectory(m_mailQueueDirectory))
        directoryError(procedure, m_mailQueueDirectory);
    tightenDirectory(m_mailQueueDirectory);
    removeUnlessRegular(m_settingsFilePath);
    if (!RegularFile::existsAtAll(m_settingsFilePath)) {
        // Created afresh, for the owner only, and never through a link.
        const int fd = ::open(QFile::encodeName(m_settingsFilePath).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw AppError(AppError::PathFileAccessError, QStringLiteral("AppSettings.") + procedure,
                           QStringLiteral("Cannot create %1: %2").arg(m_settingsFilePath, qt_error_string(errno)));
        if (fd >= 0)
            ::close(fd);
    }
    tightenFile(m_settingsFilePath);
}

bool AppSettings::TestApplicationDirectory(const QString &strAppDir)
{
    // Every step runs even after a failure; the first failure is the one reported.
    QString firstError;
    QString firstSource;
    auto remember = [&](bool ok, const QString &what, const QString &source) {
        if (!ok && firstError.isEmpty()) {
            firstError = what;
            firstSource = source;
        }
    };

    const QString testDirectory = strAppDir + QStringLiteral("testQueue/");
    QString testName = GUID::CreateGuidString();
    testName.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QString testFile = testDirectory + testName + QStringLiteral(".txt");

    remember(makeDirectory(strAppDir), QStringLiteral("Path not found: ") + strAppDir, QStringLiteral("MkDir"));
    remember(makeDirectory(testDirectory), QStringLiteral("Path not found: ") + testDirectory, QStringLiteral("MkDir"));
    {
        QFile file(testFile);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append)
                             && file.write("<PvmEmailId>1</PvmEmailId>\r\n") > 0 && file.flush();
        remember(written, QStringLiteral("Cannot write %1: %2").arg(testFile, file.errorString()),
                 QStringLiteral("Print"));
    }
    {
        // Only the file this test wrote is read back: another program may be
        // testing the same directory at this moment, and its file may be gone
        // (or half written) by the time we would look at it.
        QByteArray content;
        QString why;
        const bool read = RegularFile::read(testFile, 4096, content, &why) == RegularFile::Status::Read
                          && content.startsWith("<PvmEmailId>1</PvmEmailId>");
        remember(read, QStringLiteral("Cannot read %1: %2").arg(testFile, why), QStringLiteral("Line Input"));
    }
    remember(QFile::remove(testFile), QStringLiteral("Cannot delete ") + testFile, QStringLiteral("Kill"));

    if (firstError.isEmpty())
        return true;
    m_log.AddDebugMessage(QStringLiteral("TestApplicationDirectory() error-strAppDir: ") + strAppDir);
    m_log.AddDebugMessage(QStringLiteral("TestApplicationDirectory() error-message: ") + firstError);
    m_log.AddDebugMessage(QStringLiteral("TestApplicationDirectory() error-source: ") + firstSource);
    // The stored account stays: a test write that failed (a full disk, a
    // moment's clash) says nothing about the settings file.
    return false;
}

void AppSettings::readSettingsFile()
{
    QByteArray content;
    QString why;
    bool damaged = false;
    switch (RegularFile::read(m_settingsFilePath, kMaxSettingsBytes, content, &why)) {
    case RegularFile::Status::Read:
        break;
    case RegularFile::Status::NotRegular:
    case RegularFile::Status::TooLarge:
        // Not a settings file of ours (a FIFO would hang the reader): it is
        // treated as damaged and taken away below.
        m_log.AddDebugMessage(QStringLiteral("AppSettings: settings file unusable: ") + why);
        damaged = true;
        break;
    default:
        throw AppError(AppError::FileNotFound, QStringLiteral("AppSettings.RefreshSettings"),
                       QStringLiteral("Cannot open %1: %2").arg(m_settingsFilePath, why));
    }

    if (!damaged)
        damaged = !readSettingsContent(content);

    if (damaged || m_username == QLatin1String("ERROR")) {
        m_username.clear();
        m_password.clear();
        m_minimalFileSize = 0;
        if (RegularFile::existsButIsNotRegular(m_settingsFilePath) && !QFileInfo(m_settingsFilePath).isDir())
            ::unlink(QFile::encodeName(m_settingsFilePath).constData());
        else
            QFile::remove(m_settingsFilePath);
    }
}

bool AppSettings::readSettingsContent(const QByteArray &content)
{
    // Errors are remembered and the reading goes on, so that one damaged
    // element does not lose the ones after it.
    QString firstError;
    LineReader reader(content, kSettingsSource);
    auto element = [&](const std::function<void(const QByteArray &)> &take) {
        try {
            take(reader.readLine());
        } catch (const AppError &error) {
            if (firstError.isEmpty())
                firstError = error.description();
        }
        if (!reader.atEnd())
            reader.skipLine();
        else if (firstError.isEmpty())
            firstError = QStringLiteral("Input past end of file");
    };
    while (!reader.atEnd()) {
        const QByteArray line = reader.readLine();
        if (line == "<UserName>") {
            element([&](const QByteArray &value) { m_username = decipher(value); });
        } else if (line == "<Password>") {
            element([&](const QByteArray &value) { m_password = decipher(value); });
        } else if (line == "<MinimalFileSize>") {
            element([&](const QByteArray &value) {
                m_minimalFileSize = ValueConversion::toInt32(QString::fromUtf8(value), kSettingsSource);
            });
        } else if (line == "<DisplayProgressPopup>") {
            element([&](const QByteArray &value) {
                m_displayProgressPopup = ValueConversion::toBoolean(QString::fromUtf8(value), kSettingsSource);
            });
        } else if (line == "<AccountGUID>") {
            element([&](const QByteArray &value) { m_accountGuid = decipher(value); });
        }
    }
    if (firstError.isEmpty())
        return true;
    m_log.AddDebugMessage(QStringLiteral("AppSettings: damaged settings file: ") + firstError);
    return false;
}

void AppSettings::SaveSettings()
{
    QByteArray content;
    ElementWriter::append(content, "UserName", encipher(m_username));
    ElementWriter::append(content, "Password", encipher(m_password));
    ElementWriter::append(content, "MinimalFileSize", QString::number(m_minimalFileSize));
    ElementWriter::append(content, "DisplayProgressPopup", ValueConversion::fromBoolean(m_displayProgressPopup));
    ElementWriter::append(content, "AccountGUID", encipher(m_accountGuid));

    // Written beside the old file and renamed over it, so that a crash or a full
    // disk never leaves the account without its settings. A link in its place
    // goes first: the save file would write to the link's target.
    removeUnlessRegular(m_settingsFilePath);
    QSaveFile file(m_settingsFilePath);
    const bool saved = file.open(QIODevice::WriteOnly) && file.setPermissions(kOwnerOnlyFile)
                       && file.write(content) == content.size() && file.commit();
    if (!saved)
        throw AppError(AppError::PathFileAccessError, QStringLiteral("AppSettings.SaveSettings"),
                       QStringLiteral("Cannot write %1: %2").arg(m_settingsFilePath, file.errorString()));
}
