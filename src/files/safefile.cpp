/*
 * Opens files and folders under stated conditions, then reads, appends to or replaces files
 * through descriptors. openFile serves the reading, appending and creating functions and the check
 * of an existing file in replaceFileWith: it looks at the name, opens it, and checks what was
 * opened. replaceFileWith writes a complete new file beside the old one and renames it into place,
 * so a reader finds the old contents or the new, not a mixture. Failures come up as a PathResult,
 * which readWholeFile and replaceFile turn into words. Steps hand on their cause in errno, so it
 * must be taken before another system call changes it.
 */
#include "files/safefile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ork {

namespace {

// `reached` is empty at the start of a relative path and "/" at the start of an absolute one;
// neither may get a further slash.
QString joined(const QString& reached, const QString& component)
{
    if (reached.isEmpty())
        return component;
    return reached.endsWith(QLatin1Char('/')) ? reached + component
                                              : reached + QLatin1Char('/') + component;
}

// The descriptor stays invalid, so isOpen() is false for what this returns. `error` matters for
// System, whose words reason() takes from it.
PathResult refused(PathProblem problem, QString where, int error = 0)
{
    PathResult result;
    result.problem = problem;
    result.where = std::move(where);
    result.systemError = error;
    return result;
}

PathResult otherUser(QString where, uid_t owner)
{
    PathResult result = refused(PathProblem::OtherUser, std::move(where));
    result.owner = owner;
    return result;
}

// Keeps the kind bits of the mode alone, from which reason() names what was found.
PathResult notRegular(QString where, mode_t type)
{
    PathResult result = refused(PathProblem::NotRegular, std::move(where));
    result.type = type & S_IFMT;
    return result;
}

// Repeats an open that a signal cut short. On return with -1, errno is that of the last try.
int openRetrying(int folder, const char* name, int flags, mode_t mode = 0)
{
    int descriptor;
    do
        descriptor = ::openat(folder, name, flags, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Also false when the entry can't be looked at, so false does not prove that something else is
// there.
bool isLinkAt(int folder, const char* name)
{
    struct stat entry {};
    return ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
}

// What is at `name` that must not be opened as the file: a link where links
// are refused, one that leads nowhere where they are followed, anything but
// a regular file. Nothing when a regular file, or nothing at all, is there.
// What a file may be besides a regular one: a stream (a FIFO, a terminal, a
// socket) is read as one where streams are taken.
bool usable(mode_t mode, bool streams)
{
    // A folder is refused even where streams are taken, while a FIFO, a socket or a device then
    // passes.
    return S_ISREG(mode) || (streams && !S_ISDIR(mode));
}

// Nothing returned means "go on and open", not that the open will succeed: a look that fails for
// another reason, such as a missing permission, is left for the open to meet and report.
std::optional<PathResult> refusedByLook(int folder, const char* name, const QString& where,
                                        bool followLinks, bool streams)
{
    struct stat entry {};
    if (::fstatat(folder, name, &entry, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOENT has two causes when links are followed: no such name, or a link whose target is
        // missing. A second look at the entry itself tells them apart.
        if (followLinks && errno == ENOENT && isLinkAt(folder, name))
            return refused(PathProblem::LinkToNothing, where);
        return std::nullopt;
    }
    // True only when links are not followed, as otherwise the look has already gone through to the
    // target.
    if (S_ISLNK(entry.st_mode))
        return refused(PathProblem::Link, where);
    if (!usable(entry.st_mode, streams))
        return notRegular(where, entry.st_mode);
    return std::nullopt;
}

// Why `name` in `folder` could not be opened as a folder, `error` being the
// open's errno.
PathResult folderRefused(int folder, const QByteArray& name, const QString& where, int error)
{
    // Looks at the entry itself, because the failed open reports a link and a plain file alike. If
    // the look finds a folder or nothing, the open's errno is passed on.
    struct stat entry {};
    if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(entry.st_mode))
            return refused(PathProblem::Link, where);
        if (!S_ISDIR(entry.st_mode))
            return refused(PathProblem::NotAFolder, where);
    }
    return refused(PathProblem::System, where, error);
}

// At most `limit` bytes from the start of `descriptor`, whose size is
// thought to be `size`; nothing on a read error.
std::optional<QByteArray> readUpTo(int descriptor, qint64 size, qint64 limit)
{
    QByteArray bytes;
    // One byte more than the expected size lets the end be seen without growing: for 10 bytes the
    // buffer has 11, the first read gets 10 and the second gets 0.
    bytes.resize(std::min(limit, std::max<qint64>(size, 0) + 1));
    qint64 done = 0;
    while (done < limit) {
        // The size is just a hint; files under /proc report 0. The buffer then starts at 1 byte
        // and grows to 4098 and 12292, up to `limit`. As `done` is below `limit` here, it does
        // grow, so the read below is not asked for 0 bytes, which would look like the end.
        if (done == bytes.size())
            bytes.resize(std::min(limit, 2 * bytes.size() + 4096));
        // Reads at a given offset, so the descriptor's own position neither matters nor moves.
        const ssize_t got = ::pread(descriptor, bytes.data() + done, bytes.size() - done, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

// Whole mebibytes are shown as such, other sizes to the byte: 8388608 gives "8 MiB", 1000000 gives
// "1000000 bytes".
QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = 1 << 20;
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte)
                                 : QStringLiteral("%1 bytes").arg(bytes);
}

// On failure part of the bytes may be written, and the caller must discard the file. A write of 0
// bytes sets no errno, so ENOSPC is put there for the caller to report.
bool writeAll(int descriptor, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// The folder and the name a path's last component is in.
std::pair<QString, QString> splitPath(const QString& path)
{
    // "a/b.ini" gives "a" and "b.ini", "/b" gives "/" and "b", and a bare "b" gives "." and "b". A
    // trailing slash gives an empty name, which replaceFileWith refuses.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// A name beside `name` for the new file, not taken, hidden from listings.
Descriptor createBeside(int folder, const QString& name, mode_t mode, QByteArray* made)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "notes.ini" this makes a name like ".notes.ini.k3TzQa". It has to be in the same
        // folder, since a rename can't cross file systems.
        QByteArray candidate = '.' + QFile::encodeName(name) + '.';
        // The size of `letters` counts its closing null, hence the 1 taken off; the bound itself
        // is not drawn.
        for (int i = 0; i < 6; ++i)
            candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        Descriptor file(openRetrying(folder, candidate.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        // A taken name leads to another try; success or a different error ends the search. `made`
        // is set in both cases, so the caller must test the descriptor before it relies on the
        // name.
        if (file.isValid() || errno != EEXIST) {
            *made = std::move(candidate);
            return file;
        }
    }
    errno = EEXIST;
    return Descriptor();
}

// An empty handler instead of SIG_IGN: exec puts handlers back to the default, whereas an ignored
// signal stays ignored in the new program.
void ignoreSignal(int) {}

} // namespace

Descriptor::~Descriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

// Ownership moves with the number; the -1 left behind keeps the source's destructor from closing
// it.
Descriptor::Descriptor(Descriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
{
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // Assigning an object to itself must not close the descriptor it goes on holding.
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

// The caller must close the number from here on, as the destructor no longer will.
int Descriptor::release()
{
    return std::exchange(descriptor_, -1);
}

// ENOTDIR counts as missing because "a/b" can't exist where "a" is a plain file. A link that leads
// nowhere does not count: it has a problem value of its own.
bool PathResult::isMissing() const
{
    return problem == PathProblem::System && (systemError == ENOENT || systemError == ENOTDIR);
}

QString PathResult::reason() const
{
    switch (problem) {
    case PathProblem::None:
        break;
    case PathProblem::Link:
        return QStringLiteral("is a symbolic link");
    case PathProblem::LinkToNothing:
        return QStringLiteral("is a link that leads nowhere");
    case PathProblem::NotAFolder:
        return QStringLiteral("is not a folder");
    // The kind follows from `type`, so a FIFO reads "is a FIFO, not a regular file"; a type that
    // fits none of the tests is called a special file.
    case PathProblem::NotRegular: {
        const char* kind = S_ISFIFO(type)   ? "is a FIFO"
                           : S_ISCHR(type)  ? "is a character device"
                           : S_ISBLK(type)  ? "is a block device"
                           : S_ISDIR(type)  ? "is a folder"
                           : S_ISSOCK(type) ? "is a socket"
                                            : "is a special file";
        return QLatin1StringView(kind) + QStringLiteral(", not a regular file");
    }
    case PathProblem::OtherUser:
        return QStringLiteral("belongs to another user (uid %1)").arg(owner);
    case PathProblem::HardLinked:
        return QStringLiteral("has other names (hard links)");
    case PathProblem::Taken:
        return QStringLiteral("exists already");
    case PathProblem::System:
        return QString::fromLocal8Bit(std::strerror(systemError));
    }
    return {};
}

// The look before the open keeps devices and FIFOs from being touched, but the name may change
// right after it. The checks on the opened descriptor are therefore the ones that count, and must
// stay even where they seem to repeat the look.
PathResult openFile(int folder, const QString& name, const QString& shownPath,
                    const FileOpening& how)
{
    const QByteArray encoded = QFile::encodeName(name);
    if (encoded.isEmpty())
        return refused(PathProblem::System, shownPath, ENOENT);
    // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs started later.
    int flags = O_NOCTTY | O_CLOEXEC | (how.followLinks ? 0 : O_NOFOLLOW);
    switch (how.access) {
    case FileOpening::Access::Read:
    case FileOpening::Access::ReadStream:
        // Without O_NONBLOCK, opening a FIFO that appeared after the look would wait for a writer.
        flags |= O_RDONLY | O_NONBLOCK;
        break;
    case FileOpening::Access::Append:
        flags |= O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK;
        break;
    case FileOpening::Access::CreateNew:
        // O_EXCL fails on a name that exists, a link included, so there is no FIFO to wait for and
        // O_NONBLOCK is not needed.
        flags |= O_WRONLY | O_APPEND | O_CREAT | O_EXCL;
        break;
    }
    const bool createNew = how.access == FileOpening::Access::CreateNew;
    const bool streams = how.access == FileOpening::Access::ReadStream;
    // A look first, so what is no regular file is never opened at all.
    if (!createNew) {
        if (auto refusal =
                refusedByLook(folder, encoded.constData(), shownPath, how.followLinks, streams))
            return std::move(*refusal);
    }
    Descriptor file(openRetrying(folder, encoded.constData(), flags, how.createMode));
    if (!file.isValid()) {
        const int error = errno;
        if (createNew && error == EEXIST) {
            // The kind of what holds the name is added when it can still be seen; if it has gone
            // meanwhile, `type` keeps its initial value.
            PathResult taken = refused(PathProblem::Taken, shownPath, error);
            struct stat entry {};
            if (::fstatat(folder, encoded.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
                taken.type = entry.st_mode & S_IFMT;
            return taken;
        }
        // Changed since the look (a FIFO with no reader says ENXIO, a link ELOOP).
        if (!createNew) {
            if (auto refusal =
                    refusedByLook(folder, encoded.constData(), shownPath, how.followLinks, streams))
                return std::move(*refusal);
        }
        return refused(PathProblem::System, shownPath, error);
    }
    // What was opened, which is what will be read or written.
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0)
        return refused(PathProblem::System, shownPath, errno);
    if (!usable(facts.st_mode, streams))
        return notRegular(shownPath, facts.st_mode);
    if (how.owner == FileOwner::User && facts.st_uid != ::geteuid())
        return otherUser(shownPath, facts.st_uid);
    // Appended bytes would show up under the file's other names too, wherever those are, so a file
    // with more than one is not written to. Reading changes nothing and is not held to this.
    if (how.access == FileOpening::Access::Append && facts.st_nlink > 1)
        return refused(PathProblem::HardLinked, shownPath);
    // A stream stays non-blocking, for the notifier that reads it.
    const int status = ::fcntl(file.get(), F_GETFL);
    // Clears O_NONBLOCK and leaves the other status flags, O_APPEND among them. A file made with
    // CreateNew doesn't have it set, and the second call is skipped.
    if (status < 0 || (!streams && (status & O_NONBLOCK) &&
                       ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0))
        return refused(PathProblem::System, shownPath, errno);
    // These facts are as of the open: the file may grow afterwards, which is why readUpTo treats
    // the size as an estimate. Device and inode together identify the file whatever its name.
    PathResult result;
    result.where = shownPath;
    result.size = facts.st_size;
    result.type = facts.st_mode & S_IFMT;
    result.mode = facts.st_mode & 07777;
    result.device = facts.st_dev;
    result.inode = facts.st_ino;
    result.descriptor = std::move(file);
    return result;
}

// Holds the folder reached so far and opens the next component inside it, so renaming a folder
// higher up does not divert a walk already past it. At the end the owner is checked before the
// mode is changed.
PathResult openFolderWithoutLinks(int base, const QString& path, const FolderWalk& how)
{
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString reached = absolute ? QStringLiteral("/") : QString();
    Descriptor folder(openRetrying(base, absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return refused(PathProblem::System, absolute ? reached : QStringLiteral("."), errno);
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // The folder a refusal over ownership must name: if "x" is missing in "/tmp", root's
        // folder, the result says "/tmp" and root's uid, not "/tmp/x".
        const QString above = reached.isEmpty() ? QStringLiteral(".") : reached;
        reached = joined(reached, component);
        if (component == QLatin1String("."))
            continue;
        const QByteArray name = QFile::encodeName(component);
        Descriptor next(openRetrying(folder.get(), name.constData(), folderFlags));
        if (!next.isValid() && errno == ENOENT && how.createMissing) {
            struct stat parent {};
            if (::fstat(folder.get(), &parent) != 0)
                return refused(PathProblem::System, reached, errno);
            if (how.createOnlyInOwnFolders && parent.st_uid != ::geteuid())
                return otherUser(above, parent.st_uid);
            if (::mkdirat(folder.get(), name.constData(), how.createMode) != 0 && errno != EEXIST)
                return refused(PathProblem::System, reached, errno);
            // `next` held nothing, so the assignment closes nothing, and errno is that of this
            // second open when folderRefused gets it.
            next = Descriptor(openRetrying(folder.get(), name.constData(), folderFlags));
        }
        if (!next.isValid())
            return folderRefused(folder.get(), name, reached, errno);
        // Closes the folder above; the walk holds two descriptors at most, however deep the path.
        folder = std::move(next);
    }
    if (reached.isEmpty())
        reached = QStringLiteral(".");
    struct stat facts {};
    if (::fstat(folder.get(), &facts) != 0)
        return refused(PathProblem::System, reached, errno);
    if (how.lastMustBeOwn && facts.st_uid != ::geteuid())
        return otherUser(reached, facts.st_uid);
    PathResult result;
    result.where = reached;
    if (how.tightenLast && (facts.st_mode & (S_IWGRP | S_IWOTH))) {
        if (::fchmod(folder.get(), 0700) != 0)
            return refused(PathProblem::System, reached, errno);
        result.tightenedFrom = facts.st_mode & 07777;
    }
    result.descriptor = std::move(folder);
    return result;
}

// Tries mkdir on each longer part of the path in turn: "/a", then "/a/b" for "/a/b". Whether the
// last one is a folder is settled by the open after the loop, not by mkdir.
PathResult makeMissingFolders(const QString& path, mode_t mode)
{
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString reached = absolute ? QStringLiteral("/") : QString();
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        reached = joined(reached, component);
        const QByteArray name = QFile::encodeName(reached);
        if (::mkdir(name.constData(), mode) == 0 || errno == EEXIST)
            continue;
        return refused(PathProblem::System, reached, errno);
    }
    Descriptor folder(openRetrying(AT_FDCWD, QFile::encodeName(path).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return refused(errno == ENOTDIR ? PathProblem::NotAFolder : PathProblem::System, path,
                       errno);
    PathResult result;
    result.where = path;
    result.descriptor = std::move(folder);
    return result;
}

PathResult openForAppending(int folder, const QString& name, const QString& shownPath, mode_t mode)
{
    FileOpening how;
    how.access = FileOpening::Access::Append;
    how.createMode = mode;
    return openFile(folder, name, shownPath, how);
}

PathResult createNewFile(int folder, const QString& name, const QString& shownPath, mode_t mode)
{
    FileOpening how;
    how.access = FileOpening::Access::CreateNew;
    how.createMode = mode;
    return openFile(folder, name, shownPath, how);
}

int appendWhole(int descriptor, QByteArrayView bytes)
{
    // Where the file ended before this write. Writes go to the end by O_APPEND, so this position
    // serves just for cutting back.
    const off_t start = ::lseek(descriptor, 0, SEEK_END);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0) {
            done += n;
            continue;
        }
        const int error = n < 0 ? errno : ENOSPC;
        // Cut back what this write added, unless someone appended after it.
        struct stat facts {};
        if (done > 0 && start >= 0 && ::fstat(descriptor, &facts) == 0 &&
            facts.st_size == start + done) {
            // If the cut fails for a reason other than a signal, the partial bytes stay; the
            // caller still gets the write's error, not the cut's.
            while (::ftruncate(descriptor, start) != 0 && errno == EINTR) {
            }
        }
        return error;
    }
    return 0;
}

void failWritesPastFileSizeLimit()
{
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

// A missing file sets `missing` and leaves `problem` empty, so a caller can treat it as no file
// yet. Otherwise either `bytes` or `problem` is set. `refused` marks a file that was turned down
// for what it is, as opposed to an error from the system.
FileRead readWholeFile(const QString& path, FileOwner owner, qint64 sizeLimit)
{
    FileOpening how;
    how.owner = owner;
    how.followLinks = true;
    const PathResult file = openFile(AT_FDCWD, path, path, how);
    FileRead result;
    if (!file.isOpen()) {
        result.missing = file.isMissing();
        result.refused = file.problem != PathProblem::System;
        if (!result.missing)
            result.problem = file.problem == PathProblem::System
                                 ? QStringLiteral("can't be opened: ") + file.reason()
                                 : file.reason();
        return result;
    }
    std::optional<QByteArray> bytes;
    // A file already known to be too big is not read at all. For the rest one byte beyond the
    // limit is asked for, which catches a file that grew after the open: with a limit of 100,
    // getting 101 bytes means too big, getting 100 is still fine.
    if (file.size <= sizeLimit) {
        bytes = readUpTo(file.descriptor.get(), file.size, sizeLimit + 1);
        if (!bytes) {
            result.problem = QStringLiteral("can't be read");
            return result;
        }
    }
    if (!bytes || bytes->size() > sizeLimit) {
        result.tooBig = true;
        result.problem = QStringLiteral("is over %1").arg(sizeText(sizeLimit));
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

// Gives nothing whatever the failure, without telling a missing file from a refused one. A file
// shorter than `limit` gives what it has.
std::optional<QByteArray> readFileStart(const QString& path, qint64 limit)
{
    FileOpening how;
    how.owner = FileOwner::Anyone;
    how.followLinks = true;
    const PathResult file = openFile(AT_FDCWD, path, path, how);
    if (!file.isOpen())
        return std::nullopt;
    return readUpTo(file.descriptor.get(), file.size, limit);
}

// Finds the folder and final name, settles the mode, writes a new file beside the old, and renames
// it over the name. Until the rename the old file is untouched, so a failure before it costs
// nothing but the new file, which is removed.
PathResult replaceFileWith(const QString& path, QByteArrayView contents, const Replacing& how)
{
    auto [folderPath, name] = splitPath(path);
    if (name.isEmpty() || name == u"." || name == u"..")
        return refused(PathProblem::System, path, EISDIR);
    Descriptor folder(openRetrying(AT_FDCWD, QFile::encodeName(folderPath).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return refused(PathProblem::System, path, errno);
    // A link at the path is read once and its folder opened: what is checked
    // and replaced below is then found through descriptors, not names.
    bool throughLink = false;
    // Each turn reads one link and moves `folder` and `name` to its target: a link
    // "../etc/app.ini" opens "../etc" from the link's own folder and goes on with "app.ini". It
    // ends when readlinkat fails, as it does for a name that is no link or is not there.
    for (int hops = 0; how.throughLink; ++hops) {
        char target[PATH_MAX];
        const ssize_t length =
            ::readlinkat(folder.get(), QFile::encodeName(name).constData(), target, sizeof target);
        if (length < 0)
            break;
        // Links that form a ring would go on for ever, so the 41st is refused. A target that fills
        // the buffer may have been cut short, which readlinkat does not report.
        if (hops == 40 || length == sizeof target)
            return refused(PathProblem::System, path, ELOOP);
        throughLink = true;
        const auto [targetFolder, targetName] =
            splitPath(QFile::decodeName(QByteArray(target, length)));
        Descriptor next(openRetrying(folder.get(), QFile::encodeName(targetFolder).constData(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!next.isValid())
            return refused(errno == ENOENT ? PathProblem::LinkToNothing : PathProblem::System, path,
                           errno);
        folder = std::move(next);
        name = targetName;
    }
    const QByteArray encoded = QFile::encodeName(name);
    std::optional<mode_t> keptMode;
    struct stat entry {};
    if (::fstatat(folder.get(), encoded.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        // The existing file has to pass openFile's checks before it is replaced. It is closed
        // again at the end of this block; its mode is what is kept.
        if (how.checkExisting) {
            FileOpening look;
            look.owner = how.owner;
            PathResult existing = openFile(folder.get(), name, path, look);
            if (!existing.isOpen())
                return existing;
            keptMode = existing.mode;
        } else if (S_ISREG(entry.st_mode)) {
            keptMode = entry.st_mode & 07777;
        }
    } else if (how.checkExisting && throughLink && errno == ENOENT) {
        return refused(PathProblem::LinkToNothing, path);
    }

    // A mode asked for wins over the old file's. With neither, the umask decides: 0666 under a
    // umask of 022 gives 0644.
    const std::optional<mode_t> mode = how.mode ? how.mode : keptMode;
    QByteArray made;
    // Made 0666 less the umask when nothing decides its mode; else private
    // until its bits are set.
    Descriptor file = createBeside(folder.get(), name, mode ? 0600 : 0666, &made);
    if (!file.isValid())
        return refused(PathProblem::System, path, errno);
    // The order matters: contents and mode must be on disk before the rename, or a crash could
    // leave the name on an empty file. close is checked because some file systems report a failed
    // write there, and release() keeps the destructor from closing again. The chain stops at the
    // first failure, whose errno is then still in place.
    const bool written =
        writeAll(file.get(), contents) && (!mode || ::fchmod(file.get(), *mode) == 0) &&
        ::fsync(file.get()) == 0 && ::close(file.release()) == 0 &&
        ::renameat(folder.get(), made.constData(), folder.get(), encoded.constData()) == 0;
    if (!written) {
        const int error = errno;
        ::unlinkat(folder.get(), made.constData(), 0);
        return refused(PathProblem::System, path, error);
    }
    // The rename is only lasting once the folder that holds the name is on disk.
    ::fsync(folder.get());
    // The descriptor stays invalid on success as well, so callers must test `problem` and not
    // isOpen().
    PathResult result;
    result.where = path;
    return result;
}

// Nothing returned means the file was replaced; otherwise the text is a phrase to put after the
// path.
std::optional<QString> replaceFile(const QString& path, const QByteArray& contents, FileOwner owner)
{
    Replacing how;
    how.owner = owner;
    const PathResult replaced = replaceFileWith(path, contents, how);
    if (replaced.problem == PathProblem::None)
        return std::nullopt;
    if (replaced.problem == PathProblem::System)
        return QStringLiteral("can't be written: ") + replaced.reason();
    return replaced.reason();
}

} // namespace ork
