/*
 * Opens the folder for speech and stores each utterance in it as a new numbered file. open() holds
 * the folder as a descriptor, and write() creates files relative to it, counting nextNumber_ up
 * past names already taken. Failures come back as a null pointer or an empty string, with the
 * reason in `error`.
 */
#include "vboard/wavfolder.h"

#include "files/safefile.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<WavFolder> WavFolder::open(const QString& path, QString* error)
{
    if (path.isEmpty()) {
        *error = QStringLiteral("--wav-dir needs a folder");
        return nullptr;
    }
    // Missing folders are made on the way, only inside the user's own.
    ork::FolderWalk walk;
    walk.createMissing = true;
    walk.createMode = 0777;
    ork::PathResult folder = ork::openFolderWithoutLinks(AT_FDCWD, path, walk);
    // The descriptor's ownership passes to the WavFolder, whose destructor closes it. The
    // constructor is private, so make_unique can't be used.
    if (folder.isOpen())
        return std::unique_ptr<WavFolder>(new WavFolder(folder.descriptor.release(), path));
    switch (folder.problem) {
    case ork::PathProblem::Link:
        *error = QStringLiteral("refusing %1: %2 is a link; give the folder it leads to")
                     .arg(path, folder.where);
        break;
    case ork::PathProblem::OtherUser:
        *error = QStringLiteral("refusing %1: %2 belongs to another user (uid %3); give a "
                                "folder of your own")
                     .arg(path, folder.where)
                     .arg(folder.owner);
        break;
    default:
        *error = QStringLiteral("can't open %1: %2 %3").arg(path, folder.where, folder.reason());
        break;
    }
    return nullptr;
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
        // Padded to six digits: 1 gives utterance-000001.wav, and 1000000 simply grows to seven.
        const QString fileName =
            QStringLiteral("utterance-%1.wav").arg(nextNumber_, 6, 10, QLatin1Char('0'));
        const QString filePath = QDir(path_).filePath(fileName);
        ork::PathResult file = ork::createNewFile(descriptor_, fileName, filePath, 0644);
        if (file.problem == ork::PathProblem::Taken)
            continue;
        if (!file.isOpen()) {
            *error = QStringLiteral("can't create %1: %2").arg(filePath, file.reason());
            return {};
        }
        // The return below skips the loop's own increment. A number whose write fails is used up
        // as well.
        ++nextNumber_;
        int failure = ork::appendWhole(file.descriptor.get(), contents);
        // close() can report a write error that came late, so its result counts. release() comes
        // first, so the descriptor isn't closed a second time.
        if (!failure && ::close(file.descriptor.release()) != 0)
            failure = errno;
        if (failure) {
            // A file cut short would claim more than it holds: none is left.
            ::unlinkat(descriptor_, QFile::encodeName(fileName).constData(), 0);
            *error = QStringLiteral("can't write %1: %2; the file is removed")
                         .arg(filePath, QString::fromLocal8Bit(std::strerror(failure)));
            return {};
        }
        return filePath;
    }
}
