#include "files/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace ork {

namespace {

QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = 1 << 20;
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte)
                                 : QStringLiteral("%1 bytes").arg(bytes);
}

// The rename is only lasting once the folder that holds the name is on disk.
void syncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).canonicalPath();
    if (folder.isEmpty())
        return;
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

FileRead readWholeFile(const QString& path, FileOwner owner, qint64 sizeLimit)
{
    FileRead result;
    const CheckedFile file = CheckedFile::openForReading(path, owner);
    if (!file.isOpen()) {
        result.missing = file.isMissing();
        if (!result.missing)
            result.problem = file.problem();
        return result;
    }
    if (file.size() > sizeLimit) {
        result.problem = QStringLiteral("is over %1").arg(sizeText(sizeLimit));
        return result;
    }
    std::optional<QByteArray> bytes = file.read(sizeLimit + 1);
    if (!bytes)
        result.problem = QStringLiteral("can't be read");
    else if (bytes->size() > sizeLimit)
        result.problem = QStringLiteral("is over %1").arg(sizeText(sizeLimit));
    else
        result.bytes = std::move(bytes);
    return result;
}

std::optional<QString> replaceFile(const QString& path, const QByteArray& contents, FileOwner owner)
{
    // The same look as for reading, without making anything: what would be
    // refused there is not written over here.
    const CheckedFile existing = CheckedFile::openForReading(path, owner);
    if (!existing.isOpen() && !existing.isMissing())
        return existing.problem();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("can't be written: ") + file.errorString();
    if (file.write(contents) != contents.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        file.commit();
        return QStringLiteral("can't be written: ") + error;
    }
    if (!file.commit())
        return QStringLiteral("can't be written: ") + file.errorString();
    syncFolderOf(path);
    return std::nullopt;
}

} // namespace ork
