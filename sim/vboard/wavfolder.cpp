#include "vboard/wavfolder.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

std::unique_ptr<WavFolder> WavFolder::open(const QString& path, QString* error)
{
    // Component by component from a folder the kernel already resolved, none
    // followed if it is a link (as openat2's RESOLVE_NO_SYMLINKS), missing ones
    // made on the way: what is checked at the end is the folder written to.
    const bool absolute = path.startsWith(QLatin1Char('/'));
    int descriptor = ::open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString reached = absolute ? QStringLiteral("/") : QString();
    const auto refuse = [&](const QString& text) {
        *error = text;
        if (descriptor >= 0)
            ::close(descriptor);
        return nullptr;
    };
    if (descriptor < 0)
        return refuse(QStringLiteral("can't open %1: %2").arg(path, systemError()));
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        reached = reached.isEmpty() || reached.endsWith(QLatin1Char('/'))
                      ? reached + component
                      : reached + QLatin1Char('/') + component;
        if (component == QLatin1String("."))
            continue;
        const QByteArray name = QFile::encodeName(component);
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(descriptor, name.constData(), flags);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(descriptor, name.constData(), 0777) != 0 && errno != EEXIST)
                return refuse(QStringLiteral("can't create %1: %2").arg(reached, systemError()));
            next = ::openat(descriptor, name.constData(), flags);
        }
        if (next < 0) {
            const QString reason = systemError();
            struct stat entry {};
            if (::fstatat(descriptor, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(entry.st_mode))
                return refuse(QStringLiteral("refusing %1: %2 is a link; give the folder it "
                                             "leads to")
                                  .arg(path, reached));
            return refuse(QStringLiteral("can't open %1: %2").arg(reached, reason));
        }
        ::close(descriptor);
        descriptor = next;
    }
    struct stat folder {};
    if (::fstat(descriptor, &folder) != 0)
        return refuse(QStringLiteral("can't open %1: %2").arg(path, systemError()));
    if (folder.st_uid != ::geteuid())
        return refuse(QStringLiteral("refusing %1: it belongs to another user (uid %2); give a "
                                     "folder of your own")
                          .arg(path)
                          .arg(folder.st_uid));
    return std::unique_ptr<WavFolder>(new WavFolder(descriptor, path));
}

WavFolder::~WavFolder()
{
    ::close(descriptor_);
}

QString WavFolder::write(const QByteArray& contents, QString* error)
{
    for (;; ++nextNumber_) {
        if (nextNumber_ > 9999999) {
            *error = QStringLiteral("no free file name left in %1").arg(path_);
            return {};
        }
        const QString fileName =
            QStringLiteral("utterance-%1.wav").arg(nextNumber_, 6, 10, QLatin1Char('0'));
        const int file = ::openat(descriptor_, QFile::encodeName(fileName).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0 && errno == EEXIST)
            continue;
        const QString filePath = QDir(path_).filePath(fileName);
        if (file < 0) {
            *error = QStringLiteral("can't create %1: %2").arg(filePath, systemError());
            return {};
        }
        ++nextNumber_;
        qsizetype done = 0;
        while (done < contents.size()) {
            const ssize_t n =
                ::write(file, contents.constData() + done, size_t(contents.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *error = QStringLiteral("can't write %1: %2").arg(filePath, systemError());
                ::close(file);
                return {};
            }
            done += n;
        }
        if (::close(file) != 0) {
            *error = QStringLiteral("can't write %1: %2").arg(filePath, systemError());
            return {};
        }
        return filePath;
    }
}
