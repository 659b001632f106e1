/*
 * Keeps an in-memory copy of a line-based key/value file and rewrites the whole file after every
 * change. The constructor loads the file once, so lookups read only the maps, while setValue and
 * deleteKey update the maps and then call save. Keys and value names are matched lower-cased, and
 * m_keyNames keeps each key's own spelling so that save and subKeys can give it back.
 */
#include "RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Backslashes must be doubled first: if a newline were escaped before them, its new backslash
// would be doubled too, and on reading it would come back as a backslash followed by "n".
QString escape(QString text)
{
    return text.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("\n"), QLatin1String("\\n"))
        .replace(QLatin1String("\r"), QLatin1String("\\r"));
}

// Reads a backslash and the character after it as a pair: "n" and "r" become line breaks, and any
// other character, including a second backslash, is kept as it is. A lone backslash at the end is
// copied unchanged.
QString unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('r') ? QChar(u'\r') : next;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

} // namespace

// XDG_CONFIG_HOME is used only when it is absolute, so an unset, empty or relative value falls
// back to ~/.config, giving for example "/home/u/.config/Porvalo/registry".
QString RegistryFile::defaultPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Porvalo/registry");
}

RegistryFile::RegistryFile(QString path)
    : m_path(std::move(path))
{
    load();
}

// Starts from empty maps, so a missing or unreadable file gives an empty registry rather than an
// error. Lines are trimmed, so spaces at either end of a text value, and a trailing "\r", are
// lost.
void RegistryFile::load()
{
    m_keys.clear();
    m_keyNames.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString current;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString key = line.mid(1, line.size() - 2);
            current = key.toLower();
            m_keyNames.insert(current, key);
            // Touching the map entry creates the key even when it has no values, so an empty
            // "[key]" still passes keyExists.
            m_keys[current];
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // A value needs a name before "=", a type letter and a ":" after it. For example
        // "Path=s:/x" gives the name "Path", type 's' and data "/x". Malformed lines and lines
        // before the first key are skipped, and unknown types are dropped.
        if (current.isEmpty() || equals <= 0 || line.size() < equals + 3 || line.at(equals + 2) != QLatin1Char(':'))
            continue;
        const QString name = line.left(equals);
        const QChar type = line.at(equals + 1);
        const QString data = line.mid(equals + 3);
        if (type == QLatin1Char('s'))
            m_keys[current].insert(name.toLower(), unescape(data));
        else if (type == QLatin1Char('d'))
            m_keys[current].insert(name.toLower(), data.toUInt());
    }
}

// Rebuilds the entire file from the maps each time, creating the folder first.
bool RegistryFile::save() const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QByteArray out;
    for (auto key = m_keys.cbegin(); key != m_keys.cend(); ++key) {
        out += '[' + m_keyNames.value(key.key()).toUtf8() + "]\n";
        for (auto value = key->cbegin(); value != key->cend(); ++value) {
            // Only QString values are written as text; every other value is written through toUInt
            // as a number.
            const bool isText = value->typeId() == QMetaType::QString;
            out += value.key().toUtf8() + (isText ? "=s:" : "=d:")
                   + (isText ? escape(value->toString()).toUtf8() : QByteArray::number(value->toUInt())) + '\n';
        }
    }
    QSaveFile file(m_path);
    // QSaveFile replaces the target only on commit, so a false result leaves the previous file in
    // place.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.commit();
}

bool RegistryFile::keyExists(const QString &key) const
{
    return m_keys.contains(key.toLower());
}

QVariant RegistryFile::readValue(const QString &key, const QString &name) const
{
    return m_keys.value(key.toLower()).value(name.toLower());
}

QStringList RegistryFile::valueNames(const QString &key) const
{
    return m_keys.value(key.toLower()).keys();
}

// Returns only direct children. For "A" with the stored keys "a\b" and "a\b\c", only "b" is
// returned, in its stored spelling.
QStringList RegistryFile::subKeys(const QString &key) const
{
    const QString prefix = key.toLower() + QLatin1Char('\\');
    QStringList names;
    for (auto it = m_keyNames.cbegin(); it != m_keyNames.cend(); ++it) {
        if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(QLatin1Char('\\')))
            names.append(it.value().mid(prefix.size()));
    }
    return names;
}

QString RegistryFile::readString(const QString &key, const QString &name) const
{
    const QVariant value = readValue(key, name);
    // A 'd' value gives an empty string, not its number as text.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The map is changed before save, so after a failed write memory holds the new value and the file
// does not.
bool RegistryFile::setValue(const QString &key, const QString &name, const QVariant &value, bool createKey)
{
    const QString id = key.toLower();
    if (!m_keys.contains(id)) {
        if (!createKey)
            return false;
        m_keyNames.insert(id, key);
    }
    m_keys[id].insert(name.toLower(), value);
    return save();
}

bool RegistryFile::setString(const QString &key, const QString &name, const QString &value, bool createKey)
{
    return setValue(key, name, value, createKey);
}

bool RegistryFile::setDword(const QString &key, const QString &name, quint32 value, bool createKey)
{
    return setValue(key, name, QVariant::fromValue(value), createKey);
}

// Deleting a missing key counts as success and writes nothing. Keys below it are separate entries
// and stay.
bool RegistryFile::deleteKey(const QString &key)
{
    const QString id = key.toLower();
    if (!m_keys.contains(id))
        return true;
    m_keys.remove(id);
    m_keyNames.remove(id);
    return save();
}
