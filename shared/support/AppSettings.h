#pragma once

#include <QString>

class ApplicationLog;

// The service's endpoints, the client's version, the per-user application
// directory and the user's stored settings (settings.cfg). Nothing is set until
// RefreshSettings runs; the setters only store, SaveSettings persists.
class AppSettings
{
public:
    static constexpr int kNumericVersion = 3002002;
    static constexpr quint16 kDefaultServerPort = 443;

    explicit AppSettings(ApplicationLog &log);
    ~AppSettings();

    AppSettings(const AppSettings &) = delete;
    AppSettings &operator=(const AppSettings &) = delete;

    // Sets the built-in values, chooses and prepares the application directory
    // and reads settings.cfg. Raises AppError when no directory can be prepared.
    void RefreshSettings();
    // Replaces settings.cfg in one step; raises AppError on failure.
    void SaveSettings();

    QString getRemoteServerAddress() const { return m_remoteServerAddress; }
    quint16 getRemoteServerPort() const { return m_remoteServerPort; }
    QString getAccountGUID() const { return m_accountGuid; }
    void setAccountGUID(const QString &value) { m_accountGuid = value; }
    QString getUsername() const { return m_username; }
    void setUsername(const QString &value) { m_username = value; }
    QString getPassword() const { return m_password; }
    void setPassword(const QString &value) { m_password = value; }
    QString getUpdateLatestVersionUrl() const { return m_updateLatestVersionUrl; }
    QString getUpdateDownloadUrl() const { return m_updateDownloadUrl; }
    QString getFileDownloadUrl() const { return m_fileDownloadUrl; }
    qint32 getMinimalFileSize() const { return m_minimalFileSize; }
    void setMinimalFileSize(qint32 value) { m_minimalFileSize = value; }
    QString getOnlineSystemRoot() const { return m_onlineSystemRoot; }
    QString getCommercialWebsiteRoot() const { return m_commercialWebsiteRoot; }
    bool getDebugMode() const { return m_debugMode; }
    QString getUpdateHeaderImageCheckUrl() const { return m_updateHeaderImageCheckUrl; }
    QString getResellerHeaderLocation() const { return m_resellerHeaderLocation; }
    qint32 getNumericVersion() const { return m_numericVersion; }
    bool getDisplayProgressPopup() const { return m_displayProgressPopup; }
    void setDisplayProgressPopup(bool value) { m_displayProgressPopup = value; }
    QString getMailQueueDirectory() const { return m_mailQueueDirectory; }
    // The chosen application directory, ending in "/".
    QString getApplicationDirectory() const { return m_applicationDirectory; }
    QString getSettingsFilePath() const { return m_settingsFilePath; }

private:
    void setBuiltInValues();
    void AddProgrammToUserApplicationData();
    bool TestApplicationDirectory(const QString &strAppDir);
    void prepareApplicationDirectory();
    void readSettingsFile();

public:
    // The reader of settings.cfg's content; false when it met an error (the
    // elements after the error are read all the same).
    bool readSettingsContent(const QByteArray &content);

private:

    ApplicationLog &m_log;

    QString m_remoteServerAddress;
    quint16 m_remoteServerPort = 0;
    QString m_accountGuid;
    QString m_username;
    QString m_password;
    QString m_updateLatestVersionUrl;
    QString m_updateDownloadUrl;
    QString m_fileDownloadUrl;
    qint32 m_minimalFileSize = 0;
    QString m_settingsFilePath;
    QString m_onlineSystemRoot;
    QString m_commercialWebsiteRoot;
    bool m_debugMode = false;
    QString m_updateHeaderImageCheckUrl;
    QString m_resellerHeaderLocation;
    qint32 m_numericVersion = 0;
    bool m_displayProgressPopup = false;
    QString m_mailQueueDirectory;
    QString m_applicationDirectory;
};
