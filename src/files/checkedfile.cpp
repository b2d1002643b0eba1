/*
 * Opens a path for reading, checks what it leads to, and returns a CheckedFile with either the
 * open descriptor or the reason there is none. openForReading() looks with stat, opens without
 * blocking, then hands the descriptor to checked(), which looks again with fstat, as only that
 * look is sure to concern the file that was opened. From then on the object owns the descriptor,
 * and read() works from it, not from the path.
 */
#include "files/checkedfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ork {

namespace {

QString notRegular(mode_t mode)
{
    const char* kind = S_ISFIFO(mode)   ? "is a FIFO"
                       : S_ISCHR(mode)  ? "is a character device"
                       : S_ISBLK(mode)  ? "is a block device"
                       : S_ISDIR(mode)  ? "is a folder"
                       : S_ISSOCK(mode) ? "is a socket"
                                        : "is a special file";
    return QLatin1StringView(kind) + QStringLiteral(", not a regular file");
}

// What the path leads to, looked at before opening so a device is never
// opened at all (opening one can have effects of its own); the open file is
// checked again, since the path can change in between.
std::optional<QString> refusedBeforeOpening(const QByteArray& name)
{
    // A failed stat is no refusal: the open is still tried, and its errno tells a missing file
    // from a forbidden one.
    struct stat status {};
    if (::stat(name.constData(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt;
    return notRegular(status.st_mode);
}

int openRetrying(const QByteArray& name, int flags, mode_t mode = 0)
{
    int descriptor;
    do
        descriptor = ::open(name.constData(), flags, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool isLink(const QByteArray& name)
{
    struct stat status {};
    return ::lstat(name.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

QString danglingLink()
{
    return QStringLiteral("is a link that leads nowhere");
}

// Without O_NONBLOCK, opening a FIFO for reading would wait for a writer. O_NOCTTY keeps a
// terminal from becoming the controlling one, O_CLOEXEC keeps the descriptor out of programs
// started later.
constexpr int commonFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

} // namespace

CheckedFile::~CheckedFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_),
      missing_(other.missing_), refused_(other.refused_), problem_(std::move(other.problem_))
{
}

CheckedFile& CheckedFile::operator=(CheckedFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
        missing_ = other.missing_;
        refused_ = other.refused_;
        problem_ = std::move(other.problem_);
    }
    return *this;
}

CheckedFile CheckedFile::refused(QString problem)
{
    CheckedFile file;
    file.problem_ = std::move(problem);
    file.refused_ = true;
    return file;
}

CheckedFile CheckedFile::failed(int error)
{
    CheckedFile file =
        refused(QStringLiteral("can't be opened: ") + QString::fromLocal8Bit(std::strerror(error)));
    // ENOTDIR counts as missing too: a part of the path that should be a folder is something else.
    file.missing_ = error == ENOENT || error == ENOTDIR;
    file.refused_ = false;
    return file;
}

// Takes over the descriptor: it is closed on every refusal, otherwise the returned file owns it.
CheckedFile CheckedFile::checked(int descriptor, FileOwner owner)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        // Kept before close(), which may change errno.
        const int error = errno;
        ::close(descriptor);
        return failed(error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return refused(notRegular(status.st_mode));
    }
    if (owner == FileOwner::User && status.st_uid != ::geteuid()) {
        ::close(descriptor);
        return refused(QStringLiteral("belongs to another user (uid %1)").arg(status.st_uid));
    }
    CheckedFile file;
    file.descriptor_ = descriptor;
    file.size_ = status.st_size;
    return file;
}

CheckedFile CheckedFile::openForReading(const QString& path, FileOwner owner)
{
    const QByteArray name = QFile::encodeName(path);
    if (const auto problem = refusedBeforeOpening(name))
        return refused(*problem);
    const int descriptor = openRetrying(name, O_RDONLY | commonFlags);
    // ENOENT although the name itself exists: the link's target is missing. This is told as
    // refused, so isMissing() stays false.
    if (descriptor < 0 && errno == ENOENT && isLink(name))
        return refused(danglingLink());
    return descriptor < 0 ? failed(errno) : checked(descriptor, owner);
}

std::optional<QByteArray> CheckedFile::read(qint64 limit) const
{
    if (descriptor_ < 0)
        return std::nullopt;
    QByteArray bytes;
    // One byte more than the size, so the end is found without growing: a 10-byte file with limit
    // 100 gets 11 bytes of room, the first pread gives 10, the second 0.
    bytes.resize(std::min(limit, std::max<qint64>(size_, 0) + 1));
    qint64 done = 0;
    while (done < limit) {
        // The file grew since fstat; 11 full bytes become 4118, but never more than `limit`.
        if (done == bytes.size())
            bytes.resize(std::min(limit, 2 * bytes.size() + 4096));
        // The explicit offset leaves the descriptor's own position alone, so each read() begins at
        // the start again.
        const ssize_t got = ::pread(descriptor_, bytes.data() + done, bytes.size() - done, done);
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

} // namespace ork
