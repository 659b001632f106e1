#include "AppSettings.h"

#include "AppError.h"
#include "ApplicationLog.h"
#include "ElementWriter.h"
#include "FindSystemFolders.h"
#include "GUID.h"
#include "LineReader.h"
#include "ProgramLocation.h"
#include "ServiceEndpoints.h"
#include "ValueConversion.h"
#include "modCryptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QByteArray kCipherKey = QByteArrayLiteral("lindenKEY407216935");
const QString kSettingsSource = QStringLiteral("AppSettings.ReadSettings");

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
    if (!makeDirectory(m_mailQueueDirectory))
        directoryError(procedure, m_mailQueueDirectory);
    if (!QFileInfo::exists(m_settingsFilePath)) {
        QFile settings(m_settingsFilePath);
        if (!settings.open(QIODevice::WriteOnly) || !settings.setPermissions(kOwnerOnlyFile))
            throw AppError(AppError::PathFileAccessError, QStringLiteral("AppSettings.") + procedure,
                           QStringLiteral("Cannot create %1: %2").arg(m_settingsFilePath, settings.errorString()));
    }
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
    const QFileInfoList entries = QDir(testDirectory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        QFile file(entry.absoluteFilePath());
        const bool read = file.open(QIODevice::ReadOnly);
        if (read)
            file.readLine();
        remember(read, QStringLiteral("Cannot read %1: %2").arg(entry.absoluteFilePath(), file.errorString()),
                 QStringLiteral("Line Input"));
    }
    remember(QFile::remove(testFile), QStringLiteral("Cannot delete ") + testFile, QStringLiteral("Kill"));

    if (firstError.isEmpty())
        return true;
    m_log.AddDebugMessage(QStringLiteral("TestApplicationDirectory() error-strAppDir: ") + strAppDir);
    m_log.AddDebugMessage(QStringLiteral("TestApplicationDirectory() error-message: ") + firstError);
    m_log.AddDebugMessage(QStringLiteral("TestApplicationDirectory() error-source: ") + firstSource);
    const QString settings = strAppDir + QStringLiteral("settings.cfg");
    if (QFileInfo(settings).isFile())
        QFile::remove(settings);
    return false;
}

void AppSettings::readSettingsFile()
{
    QFile file(m_settingsFilePath);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(AppError::FileNotFound, QStringLiteral("AppSettings.RefreshSettings"),
                       QStringLiteral("Cannot open %1: %2").arg(m_settingsFilePath, file.errorString()));
    const QByteArray content = file.readAll();
    file.close();

    bool damaged = false;
    try {
        LineReader reader(content, kSettingsSource);
        while (!reader.atEnd()) {
            const QByteArray line = reader.readLine();
            if (line == "<UserName>") {
                m_username = decipher(reader.readLine());
            } else if (line == "<Password>") {
                m_password = decipher(reader.readLine());
            } else if (line == "<MinimalFileSize>") {
                m_minimalFileSize = ValueConversion::toInt32(QString::fromUtf8(reader.readLine()), kSettingsSource);
            } else if (line == "<DisplayProgressPopup>") {
                m_displayProgressPopup =
                    ValueConversion::toBoolean(QString::fromUtf8(reader.readLine()), kSettingsSource);
            } else if (line == "<AccountGUID>") {
                m_accountGuid = decipher(reader.readLine());
            } else {
                continue;
            }
            reader.skipLine();
        }
    } catch (const AppError &error) {
        m_log.AddDebugMessage(QStringLiteral("AppSettings: damaged settings file: ") + error.description());
        damaged = true;
    }

    if (damaged || m_username == QLatin1String("ERROR")) {
        m_username.clear();
        m_password.clear();
        m_minimalFileSize = 0;
        QFile::remove(m_settingsFilePath);
    }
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
    // disk never leaves the account without its settings.
    QSaveFile file(m_settingsFilePath);
    const bool saved = file.open(QIODevice::WriteOnly) && file.setPermissions(kOwnerOnlyFile)
                       && file.write(content) == content.size() && file.commit();
    if (!saved)
        throw AppError(AppError::PathFileAccessError, QStringLiteral("AppSettings.SaveSettings"),
                       QStringLiteral("Cannot write %1: %2").arg(m_settingsFilePath, file.errorString()));
}
