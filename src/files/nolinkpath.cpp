/*
 * Opens folders and files through descriptors, and checks what was opened rather than a name that
 * may since mean something else. openFolderWithoutLinks yields a folder descriptor in which
 * openForAppending and createNewFile can look up a name; appendWhole writes through the descriptor
 * they return. A PathResult carries either an open Descriptor or the problem, the path concerned
 * and an errno. The cause of a failure stays in errno between steps, so it has to be taken before
 * the next system call. The signal set-up holds for the whole process and must run before a write
 * that may pass the file size limit.
 */
#include "files/nolinkpath.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ork {

namespace {

// An empty `reached` starts a relative walk, so "a" stays "a"; the root brings its own slash, so
// "/" and "tmp" give "/tmp", not "//tmp".
QString joined(const QString& reached, const QString& component)
{
    if (reached.isEmpty())
        return component;
    return reached.endsWith(QLatin1Char('/')) ? reached + component
                                              : reached + QLatin1Char('/') + component;
}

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

// Why `name` in `folder` could not be opened as a folder, `error` being the
// open's errno.
PathResult folderRefused(int folder, const QByteArray& name, const QString& where, int error)
{
    // The errno can't tell a link from a plain file: with O_DIRECTORY and O_NOFOLLOW together,
    // Linux says ENOTDIR for both. So the entry itself is looked at, without following it.
    struct stat entry {};
    if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(entry.st_mode))
            return refused(PathProblem::Link, where);
        if (!S_ISDIR(entry.st_mode))
            return refused(PathProblem::NotAFolder, where);
    }
    // Reached too when the entry is a folder after all (no permission to open it, say) or has gone
    // meanwhile; the open's own errno then tells more than the look.
    return refused(PathProblem::System, where, error);
}

// EINTR says that a signal came, not that something is wrong with the file, so the open is
// repeated. Other errors stay in errno for the caller.
int openRetrying(int folder, const char* name, int flags, mode_t mode = 0)
{
    int descriptor;
    do
        descriptor = ::openat(folder, name, flags, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

void ignoreSignal(int) {}

} // namespace

Descriptor::~Descriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

// The source is left with -1, or both destructors would close the same number, which by then may
// belong to another file.
Descriptor::Descriptor(Descriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
{
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor and then keep its dead
    // number.
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

int Descriptor::release()
{
    return std::exchange(descriptor_, -1);
}

QString PathResult::reason() const
{
    switch (problem) {
    case PathProblem::None:
        break;
    case PathProblem::Link:
        return QStringLiteral("is a symbolic link");
    case PathProblem::NotAFolder:
        return QStringLiteral("is not a folder");
    case PathProblem::NotRegular:
        return QStringLiteral("is not a regular file");
    case PathProblem::OtherUser:
        return QStringLiteral("belongs to another user (uid %1)").arg(owner);
    case PathProblem::Taken:
        return QStringLiteral("exists already");
    case PathProblem::System:
        return QString::fromLocal8Bit(std::strerror(systemError));
    }
    return {};
}

PathResult openFolderWithoutLinks(int base, const QString& path, const FolderWalk& how)
{
    // O_NOFOLLOW guards the last component of a name alone; it covers the whole path because the
    // loop opens one component per call.
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString reached = absolute ? QStringLiteral("/") : QString();
    Descriptor folder(openRetrying(base, absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return refused(PathProblem::System, absolute ? reached : QStringLiteral("."), errno);
    // Empty parts are dropped, so "a//b/" walks "a", then "b". A ".." is opened like another name
    // and leads to the parent.
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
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
            // EEXIST means that someone else made the entry since the open failed. That is no
            // error yet: the second open, with the same flags, decides whether it is a folder and
            // no link.
            if (::mkdirat(folder.get(), name.constData(), how.createMode) != 0 && errno != EEXIST)
                return refused(PathProblem::System, reached, errno);
            next = Descriptor(openRetrying(folder.get(), name.constData(), folderFlags));
        }
        if (!next.isValid())
            return folderRefused(folder.get(), name, reached, errno);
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
    // A folder of mode 0775 becomes 0700 and reports 0775; one of 0755 has neither write bit and
    // stays. A reported mode thus has a write bit set, which lets 0 mean "not changed".
    if (how.tightenLast && (facts.st_mode & (S_IWGRP | S_IWOTH))) {
        if (::fchmod(folder.get(), 0700) != 0)
            return refused(PathProblem::System, reached, errno);
        result.tightenedFrom = facts.st_mode & 07777;
    }
    result.descriptor = std::move(folder);
    return result;
}

PathResult makeMissingFolders(const QString& path, mode_t mode)
{
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString reached = absolute ? QStringLiteral("/") : QString();
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        reached = joined(reached, component);
        const QByteArray name = QFile::encodeName(reached);
        // EEXIST is also what a plain file in the way gives. The next mkdir below it, or the open
        // after the loop, then fails with ENOTDIR.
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
    const QByteArray encoded = QFile::encodeName(name);
    // Not blocking, so a FIFO put there is refused instead of waiting for a reader.
    Descriptor file(openRetrying(
        folder, encoded.constData(),
        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!file.isValid()) {
        // Kept now, since fstatat below may overwrite errno.
        const int error = errno;
        struct stat entry {};
        if (::fstatat(folder, encoded.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(entry.st_mode))
                return refused(PathProblem::Link, shownPath);
            if (!S_ISREG(entry.st_mode))
                return refused(PathProblem::NotRegular, shownPath);
        }
        return refused(PathProblem::System, shownPath, error);
    }
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0)
        return refused(PathProblem::System, shownPath, errno);
    // A FIFO that has a reader opens without error even when not blocking, so the kind must be
    // checked here as well.
    if (!S_ISREG(facts.st_mode))
        return refused(PathProblem::NotRegular, shownPath);
    if (facts.st_uid != ::geteuid())
        return otherUser(shownPath, facts.st_uid);
    // O_NONBLOCK was wanted for the open alone. The flags are read first so that clearing it
    // leaves O_APPEND set.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refused(PathProblem::System, shownPath, errno);
    PathResult result;
    result.where = shownPath;
    result.descriptor = std::move(file);
    return result;
}

// O_EXCL makes the test for the name and the making of the file one step, so a file opened here is
// new and needs no look at its kind or owner.
PathResult createNewFile(int folder, const QString& name, const QString& shownPath, mode_t mode)
{
    Descriptor file(openRetrying(
        folder, QFile::encodeName(name).constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!file.isValid())
        return refused(errno == EEXIST ? PathProblem::Taken : PathProblem::System, shownPath,
                       errno);
    PathResult result;
    result.where = shownPath;
    result.descriptor = std::move(file);
    return result;
}

int appendWhole(int descriptor, QByteArrayView bytes)
{
    // The size before the write, to cut back to; -1 where the descriptor can't seek, which turns
    // the cutting back off.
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
        // With 100 bytes in the file and 30 of 50 written before the disk is full, a size of 130
        // shows that nobody else appended, and the file goes back to 100.
        if (done > 0 && start >= 0 && ::fstat(descriptor, &facts) == 0 &&
            facts.st_size == start + done) {
            while (::ftruncate(descriptor, start) != 0 && errno == EINTR) {
            }
        }
        return error;
    }
    return 0;
}

// The default action of SIGXFSZ ends the process. With a handler in place the write returns EFBIG,
// which appendWhole treats like a full disk.
void failWritesPastFileSizeLimit()
{
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace ork
