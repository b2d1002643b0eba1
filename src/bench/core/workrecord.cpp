/*
 * Keeps a record of each run as time-stamped lines, in a folder held to a byte bound. Opening a
 * record prepares the folder and creates a new file; each write stamps its text, deletes the
 * oldest files if the bound would be passed, and appends. A second thread syncs the file to the
 * disk, gathering the writes of about a second. The two threads share closing_, guarded by
 * syncMutex_, and the atomic flag unsynced_; the byte counts are not touched by the syncer.
 */
#include "bench/core/workrecord.h"

#include "bench/core/timestamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ork {

namespace {

using namespace std::chrono_literals;

// The default argument reads errno at the call, so call this before anything that may change
// errno, such as close().
QString systemError(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool breaksLine(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Opens the folder `name` inside `parent`, creating it 0700 when missing; a
// link there is refused.
int openFolderIn(int parent, const QByteArray& name, const QString& path, QString* error)
{
    // Creating first and accepting EEXIST leaves no gap between a check and the creation; what is
    // really there is judged below.
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("无法创建 %1：%2").arg(path, systemError());
        return -1;
    }
    const int folder =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        *error = QStringLiteral("无法打开 %1：%2").arg(path, systemError());
        return -1;
    }
    struct stat facts {};
    // Checked on the open descriptor, so the folder judged is the one later used, even if its name
    // is moved meanwhile.
    if (::fstat(folder, &facts) != 0 || facts.st_uid != ::geteuid()) {
        ::close(folder);
        *error = QStringLiteral("%1 不属于本用户").arg(path);
        return -1;
    }
    return folder;
}

struct StoredFile {
    QByteArray name;
    qint64 bytes = 0;
    timespec modified{};
};

// The regular files in the folder, oldest first.
QList<StoredFile> storedFiles(int folder)
{
    QList<StoredFile> files;
    // closedir() also closes the descriptor it was given, so the listing works on a duplicate and
    // the caller's stays open. A duplicate shares the read position, hence the rewind: without it
    // a second listing would start where the first ended.
    const int listing = ::dup(folder);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return files;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat facts {};
        // Links are not followed: one in the folder is neither counted nor offered for deletion.
        if (::fstatat(folder, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(facts.st_mode))
            files.append({QByteArray(entry->d_name), qint64(facts.st_size), facts.st_mtim});
    }
    ::closedir(dir);
    // Equal times fall back to the name, so the order of deletion is the same on each listing.
    std::sort(files.begin(), files.end(), [](const StoredFile& a, const StoredFile& b) {
        if (a.modified.tv_sec != b.modified.tv_sec)
            return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec < b.modified.tv_nsec;
        return a.name < b.name;
    });
    return files;
}

} // namespace

// Empty lines are stamped too, but a break at the very end starts no further line. With stamp "T"
// and line end "\n", "a\r\nb" becomes "T a\nT b": the last line gets an end only if the text had
// one.
QString stampLines(QStringView text, const QString& stamp, QStringView lineEnd)
{
    QString stamped;
    stamped.reserve(text.size() + (stamp.size() + 2) * (text.count(QLatin1Char('\n')) + 1));
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !breaksLine(text[end]))
            ++end;
        stamped += stamp;
        stamped += QLatin1Char(' ');
        stamped += text.sliced(start, end - start);
        if (end == text.size())
            break;
        stamped += lineEnd;
        // CR LF is one break.
        start = end + 1;
        if (text[end] == QLatin1Char('\r') && start < text.size() &&
            text[start] == QLatin1Char('\n'))
            ++start;
    }
    return stamped;
}

QString workRecordFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable is empty and so not absolute; it takes the fallback just as a relative
    // path does.
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/ork7350/logs"));
}

// On failure returns null with the reason in `error`, after closing the descriptors opened so far.
// On success the new record owns both the folder's and the file's descriptor.
std::unique_ptr<WorkRecord> WorkRecord::open(const QString& folder, const QDateTime& start,
                                             qint64 bound, QString* error)
{
    // A file size limit would otherwise end the bench at the write that meets
    // it; ignored, the write fails and the record stops.
    std::signal(SIGXFSZ, SIG_IGN);

    // The folders above the last two are the user's; those two are ours.
    const QString path = QDir::cleanPath(folder);
    const QString ours = QDir(path).absolutePath();
    // For /home/u/.local/state/ork7350/logs this is /home/u/.local/state.
    const QString stateFolder = QFileInfo(QFileInfo(ours).path()).path();
    if (!QDir().mkpath(stateFolder)) {
        *error = QStringLiteral("无法创建 %1").arg(stateFolder);
        return nullptr;
    }
    // Links are followed here, unlike in the two folders below. From here on each step is opened
    // relative to its parent's descriptor, so renaming a folder above can't redirect it.
    const int state =
        ::open(QFile::encodeName(stateFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state < 0) {
        *error = QStringLiteral("无法打开 %1：%2").arg(stateFolder, systemError());
        return nullptr;
    }
    const QString middle = QFileInfo(ours).path();
    const int program =
        openFolderIn(state, QFile::encodeName(QFileInfo(middle).fileName()), middle, error);
    ::close(state);
    if (program < 0)
        return nullptr;
    const int logs =
        openFolderIn(program, QFile::encodeName(QFileInfo(ours).fileName()), ours, error);
    ::close(program);
    if (logs < 0)
        return nullptr;

    const QString baseName = start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz"));
    // The first try is "2026-12-31_11-24-17.661.log", the second ends in "-2.log". O_EXCL makes
    // creation fail on a taken name, so an earlier record is never opened or overwritten.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString fileName = baseName +
                                 (attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString()) +
                                 QStringLiteral(".log");
        const QByteArray encoded = QFile::encodeName(fileName);
        const QString filePath = ours + QLatin1Char('/') + fileName;
        const int file = ::openat(logs, encoded.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0 && errno == EEXIST) {
            // Another bench started in the same millisecond takes the next
            // name; anything but a plain file there is someone's trap.
            struct stat facts {};
            if (::fstatat(logs, encoded.constData(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(facts.st_mode))
                continue;
            *error = QStringLiteral("%1 已存在且不是普通文件").arg(filePath);
            ::close(logs);
            return nullptr;
        }
        if (file < 0) {
            *error = QStringLiteral("无法创建 %1：%2").arg(filePath, systemError());
            ::close(logs);
            return nullptr;
        }
        return std::unique_ptr<WorkRecord>(new WorkRecord(logs, file, filePath, fileName, bound));
    }
    *error = QStringLiteral("%1 中没有空闲的文件名").arg(ours);
    ::close(logs);
    return nullptr;
}

WorkRecord::WorkRecord(int folder, int file, QString filePath, QString fileName, qint64 bound)
    : folder_(folder), file_(file), filePath_(std::move(filePath)), fileName_(std::move(fileName)),
      bound_(bound)
{
    // Trims the folder to the bound even before the first write. The thread starts last, once the
    // members it uses are set.
    folderBytes_ = keepWithinBound(0);
    syncer_ = std::thread([this] { syncEverySecond(); });
}

WorkRecord::~WorkRecord()
{
    {
        // Set under the mutex, so the syncer can't miss it between testing its condition and
        // falling asleep.
        const std::lock_guard lock(syncMutex_);
        closing_ = true;
    }
    syncWake_.notify_one();
    // The descriptors may be closed only after the join, as the syncer may still be syncing the
    // file.
    syncer_.join();
    ::fdatasync(file_);
    ::close(file_);
    ::close(folder_);
}

void WorkRecord::syncEverySecond()
{
    std::unique_lock lock(syncMutex_);
    while (!closing_) {
        // Asleep until a write leaves something to sync: an idle bench does
        // not wake for the record.
        syncWake_.wait(lock, [this] { return closing_ || unsynced_; });
        // The writes of the next second go to the disk with it, in one sync.
        syncWake_.wait_for(lock, 1s, [this] { return closing_; });
        // Cleared before the sync, not after: a write that arrives during the sync sets it again
        // and gets its own round.
        if (unsynced_.exchange(false)) {
            // Released while the disk works, because write() takes this mutex to wake the syncer.
            lock.unlock();
            ::fdatasync(file_);
            lock.lock();
        }
    }
}

// Deletes the oldest files until `incoming` more bytes fit, and returns the bytes left, without
// `incoming`. With a bound of 100, files of 40 and 50, 5 in this run's file and 10 incoming, 105
// is too much; the 40 go and 55 is returned. This run's file is never deleted, and a file that
// can't be removed still counts, so the result may exceed the bound.
qint64 WorkRecord::keepWithinBound(qint64 incoming)
{
    const QByteArray own = QFile::encodeName(fileName_);
    const QList<StoredFile> files = storedFiles(folder_);
    qint64 total = 0;
    for (const StoredFile& file : files)
        total += file.name == own ? fileBytes_ : file.bytes;
    for (const StoredFile& file : files) {
        if (total + incoming <= bound_)
            break;
        if (file.name != own && ::unlinkat(folder_, file.name.constData(), 0) == 0)
            total -= file.bytes;
    }
    return total;
}

// Returns a reason only from the write that stops the record; later calls do nothing and return
// nothing, so the caller hears of it once.
std::optional<QString> WorkRecord::write(const QDateTime& at, QStringView text)
{
    if (stopped_ || text.isEmpty())
        return std::nullopt;
    QString lines = stampLines(text, timeStamp(at), u"\n");
    // Each write ends its last line, so the next one's stamp starts a new line.
    if (!lines.endsWith(QLatin1Char('\n')))
        lines += QLatin1Char('\n');
    const QByteArray bytes = lines.toUtf8();
    // The running count spares listing the folder on each write; it is counted afresh only when
    // the bound would be passed.
    if (folderBytes_ + bytes.size() > bound_) {
        folderBytes_ = keepWithinBound(bytes.size());
        // Only this run's file is left, or files that can't be removed.
        if (folderBytes_ + bytes.size() > bound_) {
            stopped_ = true;
            return QStringLiteral("记录文件夹 %1 已达 %2 字节的上限")
                .arg(QFileInfo(filePath_).path())
                .arg(bound_);
        }
    }
    qsizetype done = 0;
    // write() may take only part of the bytes; the loop goes on after them, and the counts include
    // what was written even if a later round fails.
    while (done < bytes.size()) {
        const ssize_t n = ::write(file_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            stopped_ = true;
            return QStringLiteral("无法写入 %1：%2")
                .arg(filePath_, systemError(n < 0 ? errno : ENOSPC));
        }
        done += n;
        fileBytes_ += n;
        folderBytes_ += n;
    }
    // Only the write that turns the flag on wakes the syncer; until it is cleared, further writes
    // join the sync already due.
    if (!unsynced_.exchange(true)) {
        // Taken so the syncer can't miss the call between its look and its sleep.
        {
            const std::lock_guard lock(syncMutex_);
        }
        syncWake_.notify_one();
    }
    return std::nullopt;
}

} // namespace ork
