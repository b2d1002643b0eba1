#pragma once

#include "files/checkedfile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ork {

// Reading and replacing a user's file by name, safely. Every program of the
// bench reads and writes its files through these two calls (or CheckedFile,
// which they are built on), so the rules live in one place:
// - nothing but a regular file is read or written (a FIFO, a device or a
//   folder in its place is refused without waiting on it);
// - FileOwner::User: only a file the user running the program owns;
// - a link is followed and what it leads to must pass the same checks; a
//   link that leads nowhere is refused, not written through;
// - a file is never changed in place: a reader, or a crash at any moment,
//   sees the old contents or the new ones whole.

// A whole file, or why it can't be used.
struct FileRead {
    // The file's bytes when it could be read whole.
    std::optional<QByteArray> bytes;
    // Nothing at the path (or a folder on the way is missing).
    bool missing = false;
    // Why it is not used, as words that follow its name ("is a FIFO, not a
    // regular file", "is over 1 MiB"); empty when it was read or is missing.
    QString problem;
};

// Reads the regular file at `path`, refusing one bigger than `sizeLimit`
// bytes (a sparse file of any size is refused after reading one byte more
// than the limit).
FileRead readWholeFile(const QString& path, FileOwner owner, qint64 sizeLimit);

// Replaces the file at `path` with `contents`: a new file in the same folder
// (QSaveFile), synced to disk, renamed over the old one, and the folder synced.
// A link at `path` stays a link and what it leads to is replaced. The new file
// keeps the old one's permission bits; a file made afresh gets 0666 less the
// umask. What is at `path` is checked as readWholeFile() checks it, and
// anything it would refuse is left as it is. Nothing on success, otherwise
// why not, as words that follow the name.
std::optional<QString> replaceFile(const QString& path, const QByteArray& contents,
                                   FileOwner owner);

} // namespace ork
