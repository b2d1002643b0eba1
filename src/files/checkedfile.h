#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ork {

// Whose file may be used: anyone's (a data file an install put there), or
// only one the user running the program owns (a file it will write).
enum class FileOwner { Anyone, User };

// A file opened by name without blocking and checked on the open descriptor,
// so what is checked is what is read or written: a FIFO or device put in the
// file's place (before the open or between a look and the open) is refused
// instead of hanging the program or being written over. A link is followed;
// what it leads to is checked.
class CheckedFile {
public:
    CheckedFile() = default;
    ~CheckedFile();
    CheckedFile(CheckedFile&& other) noexcept;
    CheckedFile& operator=(CheckedFile&& other) noexcept;
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // A regular file for reading.
    static CheckedFile openForReading(const QString& path, FileOwner owner);
    // To replace a file's contents, use replaceFile() (files/safefile.h).

    bool isOpen() const { return descriptor_ >= 0; }
    // Nothing at the path (or a folder on the way is missing).
    bool isMissing() const { return missing_; }
    // Something is there that is not to be used: no regular file (a FIFO, a
    // device, a folder), a link that leads nowhere, another user's file.
    // False when the open itself failed (permissions, read errors).
    bool isRefused() const { return refused_; }
    // Why the file was not opened, as words that follow its name
    // ("is a FIFO, not a regular file"); empty when it was.
    QString problem() const { return problem_; }
    qint64 size() const { return size_; }

    // At most `limit` bytes from the start; nothing on a read error.
    std::optional<QByteArray> read(qint64 limit) const;

private:
    static CheckedFile checked(int descriptor, FileOwner owner);
    static CheckedFile failed(int error);
    static CheckedFile refused(QString problem);

    int descriptor_ = -1;
    qint64 size_ = 0;
    bool missing_ = false;
    bool refused_ = false;
    QString problem_;
};

} // namespace ork
