#pragma once

#include <QString>

#include <optional>

// The machine's key-value store: integers, texts and flags that outlive a run (the signed-in
// account, the printer connected last, per-account switches). One INI file in the user's
// application-data folder; every write reaches the disk before the call returns.
//
// A value stored under one type and read as another answers none, so a corrupt or hand-edited
// file never turns into a wrong account id or a wrong flag.
class Preferences {
public:
    static std::optional<qint64> getInt(const QString& key);
    static std::optional<QString> getString(const QString& key);
    static std::optional<bool> getBool(const QString& key);

    static void setInt(const QString& key, qint64 value);
    static void setString(const QString& key, const QString& value);
    static void setBool(const QString& key, bool value);

    // Throws std::runtime_error when the file exists but cannot be read: the getters then answer
    // none as for a missing key, and every setter throws before it writes anything.
    static void checkReadable();

    static void remove(const QString& key);
    static bool containsKey(const QString& key);

    // The file the values live in (created on the first write).
    static QString filePath();
};
