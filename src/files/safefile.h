#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace ork {

// Files opened by name, safely: every program of the bench opens the files it
// reads and writes through these calls, so the rules live in one place.
// - Nothing is waited on: a FIFO, a device or a folder in a file's place is
//   refused without being opened (opening a device can have effects of its
//   own), and what was opened is checked again on the open file, since the
//   name can change in between.
// - FileOwner::User: only a file the user running the program owns.
// - Where links are refused (the record, the --log file, the WAV folder) no
//   folder on the way and not the file itself may be one; where they are
//   followed (the settings file, installed data), what a link leads to must
//   pass the same checks, and a link that leads nowhere is refused.
// - A file is never rewritten in place: a reader, or a crash at any moment,
//   sees the old contents or the new ones whole. Appending adds whole writes
//   (appendWhole()), and only to a file with no other name.

// An open file descriptor, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    bool isValid() const { return descriptor_ >= 0; }
    // Hands the descriptor over; this object then holds none.
    int release();

private:
    int descriptor_ = -1;
};

// Whose file may be used: anyone's (a data file an install put there), or
// only one the user running the program owns (a file it will write).
enum class FileOwner { Anyone, User };

// Why a folder or a file was not opened.
enum class PathProblem {
    None,
    Link,          // a link where a folder or the file should be, and links are refused
    LinkToNothing, // a link that leads nowhere, where links are followed
    NotAFolder,    // something else where a folder should be
    NotRegular,    // a FIFO, device, socket or folder where the file should be
    OtherUser,     // a folder or file of another user (root's too, for anyone else)
    HardLinked,    // a file to append to that has other names
    Taken,         // a new file's name is taken
    System,        // the system's own reason, in `systemError`
};

// A folder or file opened, or why not.
struct PathResult {
    Descriptor descriptor;
    PathProblem problem = PathProblem::None;
    int systemError = 0;
    // The path as far as it was walked: on a refusal, the part refused.
    QString where;
    uid_t owner = 0;  // whose it is, for OtherUser
    mode_t type = 0;  // what is there (S_IFMT bits): what was opened, NotRegular's, Taken's
    qint64 size = 0;  // an opened file's size
    mode_t mode = 0;  // an opened file's permission bits
    dev_t device = 0; // and which file it is
    ino_t inode = 0;
    // The folder's mode before others' write permission was taken away; 0
    // when it was not.
    mode_t tightenedFrom = 0;

    bool isOpen() const { return descriptor.isValid(); }
    // Nothing at the path (or a folder on the way is missing).
    bool isMissing() const;
    // The problem in words that follow the path ("is a symbolic link",
    // "is a FIFO, not a regular file", "belongs to another user (uid 1001)").
    QString reason() const;
};

// How to open a file.
struct FileOpening {
    // ReadStream: a FIFO, terminal or socket is taken too, read as a stream
    // (and left non-blocking, for a notifier); only a folder is refused.
    enum class Access { Read, ReadStream, Append, CreateNew };
    Access access = Access::Read;
    FileOwner owner = FileOwner::User;
    bool followLinks = false;
    // For Append (when the file is missing) and CreateNew.
    mode_t createMode = 0600;
};

// Opens `name` in `folder` (a folder descriptor, or AT_FDCWD with `name` a
// whole path) as `how` says, checked as above; `shownPath` names it in
// `where`. CreateNew makes the file anew: a name taken by anything, a link
// included, is Taken, with `type` saying what took it. The file is blocking
// once opened, but for a stream.
PathResult openFile(int folder, const QString& name, const QString& shownPath,
                    const FileOpening& how);

// How to walk to a folder.
struct FolderWalk {
    // Missing folders are made, with `createMode` (less the umask).
    bool createMissing = false;
    mode_t createMode = 0700;
    // A missing folder is made only inside a folder of the user: inside
    // another user's (such as /tmp) that user could choose what it becomes.
    bool createOnlyInOwnFolders = true;
    // The folder reached must be the user's.
    bool lastMustBeOwn = true;
    // A folder reached that others may write is made the user's alone (0700).
    bool tightenLast = false;
};

// Opens the folder `path` (relative to `base`, a folder descriptor or
// AT_FDCWD) one component at a time, following no link in any of them: what
// is checked at the end is the folder reached.
PathResult openFolderWithoutLinks(int base, const QString& path, const FolderWalk& how);

// Makes every missing folder of `path` with exactly `mode` (never more, what
// ever the umask), as XDG's rules ask for the user's state folders; links on
// the way are followed: these folders are the user's to arrange.
PathResult makeMissingFolders(const QString& path, mode_t mode);

// Opens `name` in `folder` for appending, made with `mode` when missing: not
// through a link, only a regular file, only the user's own (root's rule too),
// and not one with other names: a hard link planted where the kernel lets
// anyone make one (fs.protected_hardlinks off) could be any file of the user.
PathResult openForAppending(int folder, const QString& name, const QString& shownPath, mode_t mode);

// Makes `name` in `folder` anew (`mode`, write only).
PathResult createNewFile(int folder, const QString& name, const QString& shownPath, mode_t mode);

// Appends all of `bytes` to `descriptor` (opened for appending), or nothing:
// where the disk takes only part of them, that part is cut off again. 0, or
// the reason as errno.
int appendWhole(int descriptor, QByteArrayView bytes);

// A write past the file size limit (RLIMIT_FSIZE) fails with EFBIG instead of
// ending the program; unlike ignoring SIGXFSZ, programs started later get the
// signal's default back.
void failWritesPastFileSizeLimit();

// A whole file, or why it can't be used.
struct FileRead {
    // The file's bytes when it could be read whole.
    std::optional<QByteArray> bytes;
    // Nothing at the path (or a folder on the way is missing).
    bool missing = false;
    // Something is there that is not to be used: no regular file, a link that
    // leads nowhere, another user's file (not an open or read that failed).
    bool refused = false;
    // Bigger than the limit.
    bool tooBig = false;
    // Why it is not used, as words that follow its name ("is a FIFO, not a
    // regular file", "is over 1 MiB"); empty when it was read or is missing.
    QString problem;
};

// Reads the regular file at `path` (links followed), refusing one bigger than
// `sizeLimit` bytes (a sparse file of any size is refused after reading one
// byte more than the limit).
FileRead readWholeFile(const QString& path, FileOwner owner, qint64 sizeLimit);

// At most the first `limit` bytes of anyone's regular file at `path`, such as
// a kernel attribute (whose size says nothing); nothing when it can't be read.
std::optional<QByteArray> readFileStart(const QString& path, qint64 limit);

// How to replace a file.
struct Replacing {
    FileOwner owner = FileOwner::User;
    // A link at the path stays a link and what it leads to is replaced; else
    // the link itself is replaced by the new file.
    bool throughLink = true;
    // Only the user's own regular file is replaced (and links that lead
    // nowhere are refused); else whatever the name holds is replaced.
    bool checkExisting = true;
    // The new file's permission bits; 0: the old file's, and 0666 less the
    // umask for a file made afresh.
    mode_t mode = 0;
};

// Replaces the file at `path` with `contents`: a new file in the same folder,
// synced to disk, renamed over the old one, and the folder synced. The folder
// is opened once and the file found, checked and replaced through it, so what
// is checked is what is replaced; a crash leaves the old file or the new one.
PathResult replaceFileWith(const QString& path, QByteArrayView contents, const Replacing& how);

// replaceFileWith() with the default rules, for the user's own file: nothing on
// success, otherwise why not, as words that follow the name.
std::optional<QString> replaceFile(const QString& path, const QByteArray& contents,
                                   FileOwner owner);

} // namespace ork
