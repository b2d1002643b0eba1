/*
 * Works out, after a failed open, what stood in the way. diagnosePortOpenFailure tries the causes
 * in a fixed order and stops at the first that fits: no device name, no node, no rights, then
 * another program. For the last, serialPortHolder asks the lock files first and then searches the
 * open descriptors under /proc. The order matters, as each later answer relies on the earlier
 * causes being ruled out. Everything is looked up at the time of the call, so the state may have
 * changed since the open failed.
 */
#include "link/portrefusal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ork {

namespace {

// Where UUCP-style lock files go; Qt takes the first it may write, else the
// temporary folder.
QStringList defaultLockFolders()
{
    return {QStringLiteral("/var/lock"),       QStringLiteral("/run/lock"),
            QStringLiteral("/etc/locks"),      QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
}

QString firstLine(const QString& fileName, qint64 limit = 256)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(limit)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString programOf(const QString& procRoot, qint64 pid)
{
    // The kernel keeps only a short name here, at most 15 characters for an ordinary program. It
    // comes back empty if the process has ended meanwhile.
    return firstLine(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/comm"));
}

bool alive(const QString& procRoot, qint64 pid)
{
    return pid > 0 && QFileInfo::exists(procRoot + QLatin1Char('/') + QString::number(pid));
}

std::optional<PortHolder> holderFromLockFile(const QString& device, const QStringList& folders,
                                             const QString& procRoot)
{
    // "/dev/pts/3" -> "LCK..pts_3", "/dev/ttyUSB0" -> "LCK..ttyUSB0".
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QString& folder : folders) {
        QFile lock(folder + QStringLiteral("/LCK..") + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // Qt writes the number as text on a line of its own; old UUCP
        // programs write it as a binary int.
        const QByteArray content = lock.read(256);
        bool ok = false;
        const qint64 pid = QByteArray(content).split('\n').value(0).trimmed().toLongLong(&ok);
        // A lock file can outlive a program that crashed, so a number without a living process
        // names no holder. The search then goes on in the next folder instead of ending.
        if (!ok || pid == QCoreApplication::applicationPid() || !alive(procRoot, pid))
            continue;
        return PortHolder{pid, programOf(procRoot, pid)};
    }
    return std::nullopt;
}

std::optional<PortHolder> holderFromProc(const QString& device, const QString& procRoot)
{
    // Both sides are compared as canonical paths, so a device given through a symbolic link still
    // matches a descriptor that leads to /dev/ttyUSB0. An empty result means the path doesn't
    // exist.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    const QDir proc(procRoot);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid())
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        // QDir::System is needed because the descriptors looked for lead to device files, which
        // the listing otherwise leaves out. A folder this user may not read lists as empty, so
        // such a process is passed over.
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (QFileInfo(fds.filePath(fd)).canonicalFilePath() == target)
                return PortHolder{pid, programOf(procRoot, pid)};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PortHolder> serialPortHolder(const QString& device, const QStringList& lockFolders,
                                           const QString& procRoot)
{
    // An empty folder list stands for the default folders; it doesn't switch the lock file search
    // off.
    if (auto holder = holderFromLockFile(
            device, lockFolders.isEmpty() ? defaultLockFolders() : lockFolders, procRoot))
        return holder;
    return holderFromProc(device, procRoot);
}

PortOpenFailure diagnosePortOpenFailure(const QString& device, QSerialPort::SerialPortError error,
                                        const QString& reason)
{
    PortOpenFailure failure;
    failure.device = device;
    failure.reason = reason;
    if (device.isEmpty()) {
        failure.kind = PortOpenFailure::Kind::NoDevice;
        return failure;
    }
    const QByteArray path = QFile::encodeName(device);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        failure.kind = PortOpenFailure::Kind::Missing;
        return failure;
    }
    // The rights of this process, as open() sees them (groups included).
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        failure.kind = PortOpenFailure::Kind::NotPermitted;
        // The entry lies in static storage that a later group lookup may overwrite, so the name is
        // copied at once. A group number without an entry gives null and leaves group empty.
        if (const struct group* owner = ::getgrgid(status.st_gid))
            failure.group = QString::fromLocal8Bit(owner->gr_name);
        return failure;
    }
    // A holder found here means Busy whatever error Qt gave. Without one, PermissionError still
    // means Busy, since missing rights were ruled out above; holder then stays empty.
    failure.holder = serialPortHolder(device);
    // Qt reports a lock file it can't take, and a device opened exclusively
    // by another program, as a permission error.
    failure.kind = failure.holder || error == QSerialPort::PermissionError
                       ? PortOpenFailure::Kind::Busy
                       : PortOpenFailure::Kind::Other;
    return failure;
}

} // namespace ork
