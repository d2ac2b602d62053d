#pragma once

// The file that holds the machine's kept writes in the data folder: {"sales": [row, ...]}, one
// object per write. Read row by row: a row that cannot be read (another version's, a damaged disk)
// is set aside beside the file and said, and the others stay. Written whole: a new file that is on
// the disk before it replaces the old one, and the folder synced after the replacement, so that a
// power cut leaves the one or the other and never loses a write recorded before its request went.

#include "utils/json.h"

#include <QString>

#include <utility>
#include <vector>

class KeptWritesFile {
public:
    explicit KeptWritesFile(QString path = {}) : _path(std::move(path)) {}

    const QString& path() const { return _path; }
    void setPath(QString path) { _path = std::move(path); }
    // The folder it lives in, as the user finds it.
    QString folder() const;

    struct Read {
        std::vector<Json> rows; // as written
        QString trouble;        // what could not be read and where it was set aside; empty when all was read
    };
    // The rows of the file (none when there is none). A file that holds no list of rows at all is
    // set aside whole, renamed beside it, never overwritten.
    Read read() const;
    // Keeps `rows` that could not be read, each with why, beside the file
    // ("<file>.unreadable-<time>").
    struct SetAside {
        QString trouble;   // what tells the user of them
        bool kept = false; // they are on the disk there: the file may go on without them
    };
    SetAside setAside(const std::vector<std::pair<Json, QString>>& rows) const;
    // Writes every row, replacing the file; the failure, empty once the rows are on the disk.
    QString write(const std::vector<Json>& rows) const;

private:
    QString _asidePath() const;

    QString _path;
};
