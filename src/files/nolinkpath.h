#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace ork {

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

// Why a folder or a file was not opened.
enum class PathProblem {
    None,
    Link,       // a link where a folder or the file should be
    NotAFolder, // something else where a folder should be
    NotRegular, // a FIFO, device, socket or folder where the file should be
    OtherUser,  // a folder or file of another user (root's too, for anyone else)
    Taken,      // a new file's name is taken
    System,     // the system's own reason, in `systemError`
};

// A folder or file opened through `where`, or why not.
struct PathResult {
    Descriptor descriptor;
    PathProblem problem = PathProblem::None;
    int systemError = 0;
    // The path as far as it was walked: on a refusal, the part refused.
    QString where;
    uid_t owner = 0; // whose it is, for OtherUser
    // The folder's mode before others' write permission was taken away; 0
    // when it was not.
    mode_t tightenedFrom = 0;

    bool isOpen() const { return descriptor.isValid(); }
    // The problem in words that follow the path ("is a link", "belongs to
    // another user (uid 1001)").
    QString reason() const;
};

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
// AT_FDCWD) one component at a time, following no link in any of them, as
// openat2's RESOLVE_NO_SYMLINKS does: what is checked at the end is the
// folder reached.
PathResult openFolderWithoutLinks(int base, const QString& path, const FolderWalk& how);

// Makes every missing folder of `path` with exactly `mode` (never more, what
// ever the umask), as XDG's rules ask for the user's state folders; links on
// the way are followed: these folders are the user's to arrange.
PathResult makeMissingFolders(const QString& path, mode_t mode);

// Opens `name` in `folder` for appending, made with `mode` when missing. Not
// through a link, only a regular file, only the user's own (root's rule too):
// a file of another user is not written into. `shownPath` names it in `where`.
PathResult openForAppending(int folder, const QString& name, const QString& shownPath, mode_t mode);

// Makes `name` in `folder` anew (`mode`, write only); a name taken by
// anything, a link included, is Taken.
PathResult createNewFile(int folder, const QString& name, const QString& shownPath, mode_t mode);

// Appends all of `bytes` to `descriptor` (opened for appending), or nothing:
// where the disk takes only part of them, that part is cut off again. 0, or
// the reason as errno.
int appendWhole(int descriptor, QByteArrayView bytes);

// A write past the file size limit (RLIMIT_FSIZE) fails with EFBIG instead of
// ending the program; unlike ignoring SIGXFSZ, programs started later get the
// signal's default back.
void failWritesPastFileSizeLimit();

} // namespace ork
