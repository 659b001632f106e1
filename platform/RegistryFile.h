#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The per-user registry of the client and of the simulated Outlook host: keys
// (paths such as "Software\Microsoft\Office\Outlook\Addins\X") holding named
// text and 32-bit values, kept in $XDG_CONFIG_HOME/Porvalo/registry. Every
// change is written at once, in one step.
//
// File format, one entry per line: "[key]" opens a key; "name=s:text" and
// "name=d:number" are its values. Backslashes and line breaks in texts are
// escaped as "\\", "\n" and "\r".
class RegistryFile
{
public:
    static QString defaultPath();

    explicit RegistryFile(QString path = defaultPath());

    bool keyExists(const QString &key) const;
    // The value's text; empty when the key or value is missing or not text.
    QString readString(const QString &key, const QString &name) const;
    // The value, or an invalid QVariant when it is missing.
    QVariant readValue(const QString &key, const QString &name) const;
    // Names of the values of `key` (lower-cased), and the keys directly below it.
    QStringList valueNames(const QString &key) const;
    QStringList subKeys(const QString &key) const;

    // Writes the value, creating the key when `createKey` is set; returns false
    // when the key is missing (and not created) or the file cannot be written.
    bool setString(const QString &key, const QString &name, const QString &value, bool createKey);
    bool setDword(const QString &key, const QString &name, quint32 value, bool createKey);
    bool deleteKey(const QString &key);

private:
    using Values = QMap<QString, QVariant>;
    bool setValue(const QString &key, const QString &name, const QVariant &value, bool createKey);
    void load();
    bool save() const;

    QString m_path;
    QMap<QString, Values> m_keys;  // keys compared without regard to case, stored lower-cased
    QMap<QString, QString> m_keyNames;
};
