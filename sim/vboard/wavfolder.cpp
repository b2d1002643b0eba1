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
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("can't create %1").arg(path);
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    // A link to the folder, planted by someone else, is not taken either.
    if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
        link.st_uid != ::geteuid()) {
        *error = QStringLiteral("refusing %1: it is a link of another user").arg(path);
        return nullptr;
    }
    const int descriptor = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folder {};
    if (descriptor < 0 || ::fstat(descriptor, &folder) != 0) {
        *error = QStringLiteral("can't open %1: %2").arg(path, systemError());
        if (descriptor >= 0)
            ::close(descriptor);
        return nullptr;
    }
    if (folder.st_uid != ::geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH))) {
        ::close(descriptor);
        *error = QStringLiteral("refusing %1: it belongs to another user and others can write "
                                "to it; give a folder of your own")
                     .arg(path);
        return nullptr;
    }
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
