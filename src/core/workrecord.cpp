#include "core/workrecord.h"

#include "core/timestamp.h"
#include "files/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ork {

namespace {

using namespace std::chrono_literals;

QString systemError(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool breaksLine(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Why `walked` could not be used, in the work log's words.
QString refusal(const PathResult& walked, const QString& path)
{
    switch (walked.problem) {
    case PathProblem::Link:
        return QStringLiteral("%1 是链接，记录不经链接写入").arg(path);
    case PathProblem::NotAFolder:
        return QStringLiteral("%1 不是文件夹").arg(path);
    case PathProblem::OtherUser:
        return QStringLiteral("%1 不属于本用户").arg(path);
    default:
        return QStringLiteral("无法打开 %1：%2").arg(path, systemError(walked.systemError));
    }
}

// One of ours of `state`'s folders: `name`, made 0700 where missing, never
// through a link, the user's, and made the user's alone where others could
// write it (they could remove the records in it, or put their own there).
int openOwnFolder(int parent, const QString& name, const QString& path, QString* error,
                  QStringList* notices)
{
    FolderWalk walk;
    walk.createMissing = true;
    walk.createMode = 0700;
    walk.createOnlyInOwnFolders = false;
    walk.tightenLast = true;
    PathResult walked = openFolderWithoutLinks(parent, name, walk);
    if (!walked.isOpen()) {
        *error = refusal(walked, path);
        return -1;
    }
    if (walked.tightenedFrom)
        *notices << QStringLiteral("%1 原可被他人写入（%2），已改为仅本用户可用（0700）")
                        .arg(path)
                        .arg(walked.tightenedFrom, 4, 8, QLatin1Char('0'));
    return walked.descriptor.release();
}

const QRegularExpression& recordNamePattern()
{
    // The start time, its UTC offset (missing in earlier names), the number
    // of a further record of the same millisecond.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.\d{3})(Z|[+-]\d{4})?(-\d{1,3}|_\d\d)?\.log$)"));
    return pattern;
}

// A closed record of the bench, which the bound may remove.
struct StoredRecord {
    QByteArray name;
    qint64 bytes = 0;
    qint64 startedMs = 0; // since the epoch, from the name's time and offset
    dev_t device = 0;
    ino_t inode = 0;
};

qint64 startOf(const QString& name, const struct stat& facts)
{
    const QRegularExpressionMatch match = recordNamePattern().match(name);
    const QString offset = match.captured(2);
    if (offset.isEmpty())
        return qint64(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000;
    QDateTime local =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz"));
    const int seconds = offset == u"Z"
                            ? 0
                            : (offset.mid(1, 2).toInt() * 3600 + offset.mid(3, 2).toInt() * 60) *
                                  (offset.startsWith(QLatin1Char('-')) ? -1 : 1);
    local.setOffsetFromUtc(seconds);
    return local.toMSecsSinceEpoch();
}

struct FolderScan {
    qint64 bytes = 0;            // all the folder's entries take on the disk
    QList<StoredRecord> records; // the bench's other records, oldest first
    bool tooManyEntries = false;
    bool hopeless = false; // what is not the bench's records alone takes more than the bound
};

// What the folder holds, by the blocks its entries take (a sparse file takes
// what it uses, a tiny file a whole block). Stops early where nothing could
// bring the folder within the bound: entries that are not the bench's
// records take more than it, or there are more than `WorkRecord::maxEntries`.
FolderScan scanFolder(int folder, const QByteArray& own, qint64 ownBytes, qint64 bound)
{
    FolderScan scan;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return scan;
    }
    qint64 others = 0;
    int entries = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (++entries > WorkRecord::maxEntries) {
            scan.tooManyEntries = true;
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == own) {
            scan.bytes += ownBytes;
            continue;
        }
        struct stat facts {};
        if (::fstatat(folder, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const qint64 bytes = qint64(facts.st_blocks) * 512;
        scan.bytes += bytes;
        const QString decoded = QFile::decodeName(name);
        if (S_ISREG(facts.st_mode) && recordNamePattern().match(decoded).hasMatch()) {
            scan.records.append({name, bytes, startOf(decoded, facts), facts.st_dev, facts.st_ino});
            continue;
        }
        others += bytes;
        if (others + ownBytes > bound) {
            scan.hopeless = true;
            break;
        }
    }
    ::closedir(dir);
    std::sort(scan.records.begin(), scan.records.end(),
              [](const StoredRecord& a, const StoredRecord& b) {
                  return a.startedMs != b.startedMs ? a.startedMs < b.startedMs : a.name < b.name;
              });
    return scan;
}

// Removes `record` unless a bench holds it open (and so locked): a record
// being written is never taken from under its bench.
bool removeClosedRecord(int folder, const StoredRecord& record)
{
    FileOpening look;
    look.owner = FileOwner::Anyone;
    const QString name = QFile::decodeName(record.name);
    const PathResult file = openFile(folder, name, name, look);
    if (!file.isOpen() || ::flock(file.descriptor.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    if (file.device != record.device || file.inode != record.inode)
        return false;
    return ::unlinkat(folder, record.name.constData(), 0) == 0;
}

} // namespace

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
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/ork7350/logs"));
}

QString workRecordFileName(const QDateTime& start, int attempt)
{
    const int offset = start.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    const QString zone = offset == 0 ? QStringLiteral("Z")
                                     : QStringLiteral("%1%2%3")
                                           .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                           .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                           .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz")) + zone +
           (attempt > 1 ? QStringLiteral("_%1").arg(attempt, 2, 10, QLatin1Char('0')) : QString()) +
           QStringLiteral(".log");
}

bool isWorkRecordFileName(QStringView fileName)
{
    return recordNamePattern().match(fileName.toString()).hasMatch();
}

std::unique_ptr<WorkRecord> WorkRecord::open(const QString& folder, const QDateTime& start,
                                             qint64 bound, QString* error)
{
    failWritesPastFileSizeLimit();

    // The folders above the last two are the user's (made 0700 where missing,
    // as XDG's rules ask); those two are ours.
    const QString ours = QDir(QDir::cleanPath(folder)).absolutePath();
    const QString middle = QFileInfo(ours).path();
    const QString stateFolder = QFileInfo(middle).path();
    PathResult state = makeMissingFolders(stateFolder, 0700);
    if (!state.isOpen()) {
        *error = state.problem == PathProblem::NotAFolder
                     ? QStringLiteral("%1 不是文件夹").arg(stateFolder)
                     : QStringLiteral("无法创建 %1：%2")
                           .arg(state.where, systemError(state.systemError));
        return nullptr;
    }
    QStringList notices;
    const Descriptor program(openOwnFolder(state.descriptor.get(), QFileInfo(middle).fileName(),
                                           middle, error, &notices));
    if (!program.isValid())
        return nullptr;
    Descriptor logs(
        openOwnFolder(program.get(), QFileInfo(ours).fileName(), ours, error, &notices));
    if (!logs.isValid())
        return nullptr;

    for (int attempt = 1; attempt <= 99; ++attempt) {
        const QString fileName = workRecordFileName(start, attempt);
        const QString filePath = ours + QLatin1Char('/') + fileName;
        PathResult file = createNewFile(logs.get(), fileName, filePath, 0600);
        if (file.problem == PathProblem::Taken) {
            // Another bench started in the same millisecond takes the next
            // name; anything but a plain file there is someone's trap.
            if (S_ISREG(file.type))
                continue;
            *error = QStringLiteral("%1 已存在且不是普通文件").arg(filePath);
            return nullptr;
        }
        if (!file.isOpen()) {
            *error = QStringLiteral("无法创建 %1：%2").arg(filePath, systemError(file.systemError));
            return nullptr;
        }
        // Locked while this bench writes it, so no other bench's bound
        // removes it; one that did before the lock was taken leaves a
        // file with no name, and the next name is taken.
        struct stat facts {};
        if (::flock(file.descriptor.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstat(file.descriptor.get(), &facts) != 0 || facts.st_nlink == 0)
            continue;
        return std::unique_ptr<WorkRecord>(new WorkRecord(logs.release(), file.descriptor.release(),
                                                          filePath, fileName, bound,
                                                          notices.join(u'；')));
    }
    *error = QStringLiteral("%1 中没有空闲的文件名").arg(ours);
    return nullptr;
}

WorkRecord::WorkRecord(int folder, int file, QString filePath, QString fileName, qint64 bound,
                       QString notice)
    : folder_(folder), file_(file), filePath_(std::move(filePath)), fileName_(std::move(fileName)),
      bound_(bound), notice_(std::move(notice))
{
    folderBytes_ = keepWithinBound(0);
    syncer_ = std::thread([this] { syncEverySecond(); });
}

WorkRecord::~WorkRecord()
{
    {
        const std::lock_guard lock(syncMutex_);
        closing_ = true;
    }
    syncWake_.notify_one();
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
        if (unsynced_.exchange(false)) {
            lock.unlock();
            ::fdatasync(file_);
            lock.lock();
        }
    }
}

qint64 WorkRecord::keepWithinBound(qint64 incoming)
{
    FolderScan scan = scanFolder(folder_, QFile::encodeName(fileName_), fileBytes_, bound_);
    if (scan.tooManyEntries) {
        tooManyEntries_ = true;
        return bound_;
    }
    for (const StoredRecord& record : scan.records) {
        if (scan.hopeless || scan.bytes + incoming <= bound_)
            break;
        if (removeClosedRecord(folder_, record))
            scan.bytes -= record.bytes;
    }
    return scan.bytes;
}

std::optional<QString> WorkRecord::write(const LineTime& at, QStringView text)
{
    if (stopped_ || text.isEmpty())
        return std::nullopt;
    QString lines = stampLines(text, lineStamp(at), u"\n");
    if (!lines.endsWith(QLatin1Char('\n')))
        lines += QLatin1Char('\n');
    const QByteArray bytes = lines.toUtf8();
    if (folderBytes_ + bytes.size() > bound_) {
        folderBytes_ = keepWithinBound(bytes.size());
        // Only this run's file is left, or files that are not the bench's to remove.
        if (folderBytes_ + bytes.size() > bound_) {
            stopped_ = true;
            if (tooManyEntries_)
                return QStringLiteral("记录文件夹 %1 中的文件超过 %2 个")
                    .arg(QFileInfo(filePath_).path())
                    .arg(maxEntries);
            return QStringLiteral("记录文件夹 %1 已达 %2 字节的上限")
                .arg(QFileInfo(filePath_).path())
                .arg(bound_);
        }
    }
    // All the lines or none: a part the disk took is cut off again.
    if (const int error = appendWhole(file_, bytes)) {
        stopped_ = true;
        return QStringLiteral("无法写入 %1：%2").arg(filePath_, systemError(error));
    }
    fileBytes_ += bytes.size();
    folderBytes_ += bytes.size();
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
