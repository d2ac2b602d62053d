#include "utils/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Each value is stored as "<type>:<text>" so a read can tell an integer from a text that holds
// digits; INI files keep no types of their own.
constexpr char intTag[] = "i:";
constexpr char stringTag[] = "s:";
constexpr char boolTag[] = "b:";

QString groupedKey(const QString& key)
{
    // QSettings gives "/" and "\\" meanings of their own; percent-encode them so a key is one entry.
    QString escaped = key;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%25"))
        .replace(QLatin1Char('/'), QStringLiteral("%2F"))
        .replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return escaped;
}

std::optional<QString> readTagged(const QString& key, const char* tag)
{
    QSettings settings(Preferences::filePath(), QSettings::IniFormat);
    const QVariant value = settings.value(groupedKey(key));
    if (!value.isValid()) return std::nullopt;
    const QString text = value.toString();
    const QLatin1String prefix(tag);
    if (!text.startsWith(prefix)) return std::nullopt;
    return text.mid(prefix.size());
}

void writeTagged(const QString& key, const char* tag, const QString& text)
{
    // QSettings would write a store it could not read as a new file holding this key alone.
    Preferences::checkReadable();
    const QString path = Preferences::filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(groupedKey(key), QLatin1String(tag) + text);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("Pengaturan tidak dapat disimpan ke " + path.toStdString());
}

} // namespace

QString Preferences::filePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.tavelo");
    return folder + QStringLiteral("/preferences.ini");
}

void Preferences::checkReadable()
{
    const QString path = filePath();
    const QFileInfo info(path);
    if (!info.exists()) return;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Pengaturan tidak dapat dibaca dari " + path.toStdString());
    // A file QSettings reads only in part (FormatError) is still rewritten: refusing every write
    // would leave the machine unable to keep even a sign-in.
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError)
        throw std::runtime_error("Pengaturan tidak dapat dibaca dari " + path.toStdString());
}

std::optional<qint64> Preferences::getInt(const QString& key)
{
    const auto text = readTagged(key, intTag);
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QString> Preferences::getString(const QString& key)
{
    return readTagged(key, stringTag);
}

std::optional<bool> Preferences::getBool(const QString& key)
{
    const auto text = readTagged(key, boolTag);
    if (!text) return std::nullopt;
    if (*text == QLatin1String("true")) return true;
    if (*text == QLatin1String("false")) return false;
    return std::nullopt;
}

void Preferences::setInt(const QString& key, qint64 value)
{
    writeTagged(key, intTag, QString::number(value));
}

void Preferences::setString(const QString& key, const QString& value)
{
    writeTagged(key, stringTag, value);
}

void Preferences::setBool(const QString& key, bool value)
{
    writeTagged(key, boolTag, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::remove(const QString& key)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.remove(groupedKey(key));
    settings.sync();
}

bool Preferences::containsKey(const QString& key)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.contains(groupedKey(key));
}
