/*
 * Checks the record file of a run: its time stamps, its name and folder, who may read it, and when
 * it stops. `WorkRecord::open` prepares the folder and creates a file named after the start time,
 * or gives an error text; after that `write` puts stamped lines on disk and answers nothing, or a
 * reason when the record can't go on. Some tests change state of the whole process, such as the
 * umask or a resource limit, and have to put it back. The last test covers the settings file that
 * holds the record's switches.
 */
#include "core/timestamp.h"
#include "core/worklogsettings.h"
#include "core/workrecord.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ork;

namespace {

// A fixed offset of one hour, so names and stamps don't depend on the machine's time zone. Opening
// two records with it asks for the same file name twice.
const QDateTime start(QDate(2026, 12, 31), QTime(11, 24, 17, 661), QTimeZone(3600));

// The placeholder keeps an unreadable file from passing for an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

std::string fileText(const QString& path)
{
    return fileBytes(path).toStdString();
}

// A symbolic link is judged by itself, as `lstat` doesn't follow it. The mask leaves the
// permission and special bits without the file type.
mode_t modeOf(const QString& path)
{
    struct stat facts {};
    ::lstat(QFile::encodeName(path).constData(), &facts);
    return facts.st_mode & 07777;
}

// A file of `bytes` bytes, last written `ageSeconds` ago.
void oldFile(const QString& path, qint64 bytes, int ageSeconds)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'o'));
    // Closed before its times are set, as buffered data written out later would make the file new
    // again.
    file.close();
    // Access time and modification time, in that order, in whole seconds.
    const timespec times[2] = {{::time(nullptr) - ageSeconds, 0},
                               {::time(nullptr) - ageSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct Folder {
    QTemporaryDir scratch;
    // Three levels below the scratch folder, so that opening a record has to make the parents too.
    // A test can set another path before it calls `open`.
    QString logs = scratch.filePath(QStringLiteral("state/ork7350/logs"));
    std::unique_ptr<WorkRecord> open(qint64 bound = WorkRecord::defaultBound)
    {
        QString error;
        auto record = WorkRecord::open(logs, start, bound, &error);
        // An ASSERT can't be used in a function that returns a value, so callers check the pointer
        // themselves before they use it.
        EXPECT_TRUE(record) << error.toStdString();
        return record;
    }
};

} // namespace

// -9000 seconds is two and a half hours behind UTC, stamped as -02:30.
TEST(TimeStamp, IsLocalTimeToTheMillisecondWithItsOffset)
{
    EXPECT_EQ(timeStamp(start), QStringLiteral("2026-12-31T11:24:17.661+01:00"));
    EXPECT_EQ(timeStamp(QDateTime(QDate(2026, 6, 1), QTime(0, 0), QTimeZone(-9000))),
              QStringLiteral("2026-06-01T00:00:00.000-02:30"));
}

// The order of the row matters: a stamp that wrongly reused a part of the one before it, such as
// the minute or the offset, would differ from the reference, which is worked out afresh for each
// moment.
TEST(TimeStamp, StampsInARowReadAsEachAlone)
{
    // Each after the one before it, as a run stamps its lines.
    const QDateTime base(QDate(2026, 12, 31), QTime(11, 24, 17, 661), QTimeZone(3600));
    // The base is 17.661 seconds into its minute, so 42338 ms more make 59.999 and one more starts
    // 11:25.
    const QDateTime inARow[] = {
        base,
        base.addMSecs(1),
        base.addMSecs(42338), // the last millisecond of the minute
        base.addMSecs(42339), // the next minute
        base.addSecs(2 * 3600).toOffsetFromUtc(3600),
        base.toOffsetFromUtc(-9000), // the same moment at another offset
        QDateTime(QDate(2026, 12, 31), QTime(8, 54, 20), QTimeZone(-9000)),
        QDateTime(QDate(2026, 12, 31), QTime(8, 54, 21), QTimeZone(7200)), // the same wall minute
        base.toOffsetFromUtc(3601), // an offset of whole seconds
        base.toOffsetFromUtc(3601).addMSecs(5),
        base.toUTC(),
        base.toUTC().addMSecs(999),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 0, 1), Qt::UTC),
        QDateTime(QDate(12026, 1, 1), QTime(0, 0, 1), Qt::UTC),
        QDateTime(QDate(12026, 1, 1), QTime(0, 0, 2), Qt::UTC),
        QDateTime(),
        base.toLocalTime(),
        base.toLocalTime().addMSecs(10),
    };
    // The hour a clock is set back holds each wall minute twice.
    const QTimeZone berlin("Europe/Berlin");
    // 00:30:05 UTC is 02:30:05 at +02:00 in Berlin. An hour later the clock there reads 02:30:05
    // again, at +01:00, so only the offset tells the two apart.
    const QDateTime setBack = QDateTime(QDate(2026, 10, 25), QTime(0, 30, 5), Qt::UTC);
    // Copied to a vector because the Berlin pair is added only where data for that zone is
    // available.
    std::vector<QDateTime> stamps(std::begin(inARow), std::end(inARow));
    if (berlin.isValid())
        stamps.insert(stamps.end(),
                      {setBack.toTimeZone(berlin), setBack.addSecs(3600).toTimeZone(berlin)});
    // The reference is turned into a fixed offset first, as Qt leaves the offset out when it
    // prints a local time.
    for (const QDateTime& at : stamps)
        EXPECT_EQ(timeStamp(at), at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs))
            << at.toString(Qt::ISODateWithMs).toStdString();
}

// CR LF, a lone CR or LF, U+2028 and U+2029 are each replaced by the given break. A last line
// without a break gets none, and empty text gets no stamp. CR CR LF counts as two breaks: the lone
// CR, then the pair.
TEST(StampLines, PutsTheStampBeforeEveryLineWhateverItsBreak)
{
    const struct {
        QString text;
        QString stamped;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n"),
         QStringLiteral("T 发出一帧，字节数  4|T ----> FD 00 01 02 |")},
        {QStringLiteral("a\nb\rc\u2029d\u2028e"), QStringLiteral("T a|T b|T c|T d|T e")},
        {QStringLiteral("\r\n\r\n"), QStringLiteral("T |T |")},
        {QStringLiteral("\r\r\n"), QStringLiteral("T |T |")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stampLines(c.text, QStringLiteral("T"), u"|"), c.stamped) << c.text.toStdString();
}

TEST(WorkRecordFolder, FollowsXdgStateHome)
{
    const QByteArray kept = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(workRecordFolder(), QStringLiteral("/srv/state/ork7350/logs"));
    // An empty or relative value is passed over, and the folder falls back to .local/state under
    // the home folder.
    for (const char* unusable : {"", "relative/state"}) {
        qputenv("XDG_STATE_HOME", unusable);
        EXPECT_EQ(workRecordFolder(),
                  QDir::homePath() + QStringLiteral("/.local/state/ork7350/logs"));
    }
    qputenv("XDG_STATE_HOME", kept);
}

TEST(WorkRecord, WritesEachLineWithItsTimeBeforeReturning)
{
    Folder folder;
    auto record = folder.open();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->filePath(),
              folder.logs + QStringLiteral("/2026-12-31_11-24-17.661+0100.log"));
    // `write` answers nothing on success and a reason on failure, so EXPECT_FALSE means the lines
    // were taken. The two lines of this call get the same stamp. Run time is given in
    // milliseconds: 3601009 further down is stamped +3601.009s.
    EXPECT_FALSE(
        record->write({start, 0}, QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n")));
    EXPECT_FALSE(
        record->write({start.addMSecs(5), 5}, QStringLiteral("<---- 返回：41  接收成功\r\n")));
    // The clock set back an hour: the run's own clock keeps the order.
    EXPECT_FALSE(record->write({start.addSecs(-3600), 3601009}, QStringLiteral("no line break")));
    // Read while the record is still open: nothing waits in the bench.
    EXPECT_EQ(fileText(record->filePath()),
              QStringLiteral("2026-12-31T11:24:17.661+01:00 +0.000s 发出一帧，字节数  4\n"
                             "2026-12-31T11:24:17.661+01:00 +0.000s ----> FD 00 01 02 \n"
                             "2026-12-31T11:24:17.666+01:00 +0.005s <---- 返回：41  接收成功\n"
                             "2026-12-31T10:24:17.661+01:00 +3601.009s no line break\n")
                  .toStdString());
    EXPECT_EQ(modeOf(record->filePath()), 0600u);
    EXPECT_EQ(modeOf(folder.logs), 0700u);
    // The parent made on the way, ork7350, is closed to others as well.
    EXPECT_EQ(modeOf(QFileInfo(folder.logs).path()), 0700u);
    // A notice tells of a folder whose permissions had to be changed; there is none when the
    // folders are new.
    EXPECT_TRUE(record->notice().isEmpty());
}

// A file size limit stops the record, not the bench; the programs the bench
// starts later (the file manager) still get SIGXFSZ's default.
TEST(WorkRecord, LeavesSigxfszToItsDefaultForWhatTheBenchStarts)
{
    Folder folder;
    auto record = folder.open();
    ASSERT_TRUE(record);
    // A signal that is ignored stays ignored across exec, while a handled one goes back to its
    // default, so the child's mask shows what the bench passes on.
    QProcess child;
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("grep ^SigIgn: /proc/self/status")});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QByteArray line = child.readAllStandardOutput();
    bool ok = false;
    // The mask is hexadecimal, with signal n at bit n - 1. SIGXFSZ, 25 on common Linux systems, is
    // bit 24.
    const qulonglong ignored = line.mid(line.indexOf(':') + 1).trimmed().toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << line.toStdString();
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << line.toStdString();
}

TEST(WorkRecord, NamesCarryTheOffsetAndSortInTheOrderOfTheirStarts)
{
    // 11:24 at -02:30 is 13:54 in UTC, which the name marks with Z.
    const QDateTime at(QDate(2026, 12, 31), QTime(11, 24, 17, 661), QTimeZone(-9000));
    EXPECT_EQ(workRecordFileName(at), QStringLiteral("2026-12-31_11-24-17.661-0230.log"));
    EXPECT_EQ(workRecordFileName(at.toUTC()), QStringLiteral("2026-12-31_13-54-17.661Z.log"));
    EXPECT_EQ(workRecordFileName(start, 2), QStringLiteral("2026-12-31_11-24-17.661+0100_02.log"));
    // The order holds by plain character comparison. The first name has a dot where the others
    // have an underscore, and the dot sorts first; two digits keep _09 before _10.
    QStringList names;
    for (int attempt = 1; attempt <= 99; ++attempt)
        names << workRecordFileName(start, attempt);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(sorted.join(u' ').toStdString(), names.join(u' ').toStdString());
    for (const QString& name : names)
        EXPECT_TRUE(isWorkRecordFileName(name)) << name.toStdString();
    // Names of earlier versions are records too; nothing else is.
    EXPECT_TRUE(isWorkRecordFileName(u"2026-12-31_11-24-17.661.log"));
    EXPECT_TRUE(isWorkRecordFileName(u"2026-12-31_11-24-17.661-10.log"));
    // The whole name has to match: text before or after it, or a date without a time, is enough to
    // refuse it.
    for (const char16_t* other : {u"notes.txt", u"2026-12-31_11-24-17.661.log.bak",
                                  u"x2026-12-31_11-24-17.661.log", u"2026-12-31.log"})
        EXPECT_FALSE(isWorkRecordFileName(other));
}

// Both records are open side by side. The name already taken is neither shared nor overwritten;
// the second attempt adds _02.
TEST(WorkRecord, ASecondStartInTheSameMillisecondTakesTheNextName)
{
    Folder folder;
    auto first = folder.open();
    auto second = folder.open();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(second->filePath()).fileName(),
              QStringLiteral("2026-12-31_11-24-17.661+0100_02.log"));
}

// Folders others could write are the user's alone before a record goes in
// them; folders made for it are 0700 whatever the umask.
TEST(WorkRecord, KeepsItsFoldersForTheUserAlone)
{
    {
        Folder folder;
        // With a umask of 0 nothing is masked from the mode asked for, so the 0700 below has to
        // come from the record's own code. The umask belongs to the whole process and is put back
        // before the ASSERT, which could leave the test early.
        const mode_t kept = ::umask(0);
        folder.logs = folder.scratch.filePath(QStringLiteral("home/.local/state/ork7350/logs"));
        auto record = folder.open();
        ::umask(kept);
        ASSERT_TRUE(record);
        for (const char* made : {"home", "home/.local", "home/.local/state",
                                 "home/.local/state/ork7350", "home/.local/state/ork7350/logs"})
            EXPECT_EQ(modeOf(folder.scratch.filePath(QLatin1String(made))), 0700u) << made;
        EXPECT_EQ(modeOf(record->filePath()), 0600u);
    }
    // The second half starts from a folder that already exists with mode 0777. It is narrowed to
    // 0700, and the notice names both the folder and the old mode.
    Folder folder;
    QDir().mkpath(folder.logs);
    ::chmod(QFile::encodeName(folder.logs).constData(), 0777);
    auto record = folder.open();
    ASSERT_TRUE(record);
    EXPECT_EQ(modeOf(folder.logs), 0700u);
    EXPECT_TRUE(record->notice().contains(folder.logs)) << record->notice().toStdString();
    EXPECT_TRUE(record->notice().contains(QStringLiteral("0777")))
        << record->notice().toStdString();
}

// Nothing is written through a link, and nothing outside the folder.
TEST(WorkRecord, RefusesLinksAndFoldersItCantUse)
{
    // Each row plants one obstacle before the record is opened; `outside` is where a link would
    // lead.
    const struct {
        const char* name;
        std::function<void(Folder&, const QString& outside)> plant;
    } cases[] = {
        {"a link at the file's name",
         [](Folder& f, const QString& outside) {
             // The link points at a file that doesn't exist, so following it on creation would
             // make that file outside the folder.
             QDir().mkpath(f.logs);
             QFile::link(outside, f.logs + QLatin1Char('/') + workRecordFileName(start));
         }},
        {"a link as the folder",
         [](Folder& f, const QString& outside) {
             QDir().mkpath(QFileInfo(f.logs).path());
             QDir().mkpath(outside);
             QFile::link(outside, f.logs);
         }},
        {"a file where the folder goes",
         [](Folder& f, const QString&) {
             QDir().mkpath(QFileInfo(f.logs).path());
             QFile file(f.logs);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"a file where the state folder goes",
         [](Folder& f, const QString&) {
             // This file is two levels above the log folder, so the parents can't be made.
             QFile file(f.scratch.filePath(QStringLiteral("state")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
    };
    for (const auto& c : cases) {
        Folder folder;
        const QString outside = folder.scratch.filePath(QStringLiteral("outside"));
        c.plant(folder, outside);
        QString error;
        EXPECT_FALSE(WorkRecord::open(folder.logs, start, WorkRecord::defaultBound, &error))
            << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        // The rows leave `outside` absent or an empty folder, so a file with content there, or
        // anything inside it, could only have been written through the link.
        EXPECT_TRUE(!QFileInfo(outside).isFile() || QFileInfo(outside).size() == 0) << c.name;
        EXPECT_TRUE(QDir(outside).isEmpty()) << c.name;
    }
}

TEST(WorkRecord, AnUnwritableFolderGivesItsReason)
{
    // Mode bits don't hold root back, so the refusal couldn't be seen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    Folder folder;
    // 0500 lets the user list and enter the folder but not create files in it. The record gives up
    // with an error that names the folder.
    QDir().mkpath(folder.logs);
    ::chmod(QFile::encodeName(folder.logs).constData(), 0500);
    QString error;
    EXPECT_FALSE(WorkRecord::open(folder.logs, start, WorkRecord::defaultBound, &error));
    EXPECT_TRUE(error.contains(folder.logs)) << error.toStdString();
    ::chmod(QFile::encodeName(folder.logs).constData(), 0700);
}

// A file size limit stands in for the full disk: in both cases the file can't grow any further.
TEST(WorkRecord, AFullDiskStopsTheRecordAfterItsLastWholeLine)
{
    Folder folder;
    auto record = folder.open();
    ASSERT_TRUE(record);
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    // Only the soft limit is lowered, so the old value can be restored. It holds for the whole
    // process, which is why it is reset before the assertions that could end the test.
    rlimit small = kept;
    // Each stamped line is 80 bytes, 38 of stamp and 42 of text and line feed. Two fit in 200, and
    // the third write fails, leaving 160.
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 合 is three bytes: a cut anywhere else than between lines shows.
    const QString line = QStringLiteral("<---- 返回：41  接收成功 合合合\r\n");
    std::optional<QString> reason;
    int writes = 0;
    // Bounded, so that a limit without effect ends in a failed assertion and not in an endless
    // loop.
    while (!reason && writes < 100) {
        reason = record->write({start, 0}, line);
        ++writes;
    }
    ::setrlimit(RLIMIT_FSIZE, &kept);
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(record->filePath())) << reason->toStdString();
    EXPECT_TRUE(record->isStopped());
    // Once the record has stopped, a write adds nothing and gives no second reason.
    EXPECT_FALSE(record->write({start, 0}, line));
    const QByteArray written = fileBytes(record->filePath());
    const QByteArray whole =
        (QStringLiteral("2026-12-31T11:24:17.661+01:00 +0.000s ") + line.trimmed() + u'\n')
            .toUtf8();
    // The write that failed leaves no part of its line behind, and the lines before it are all
    // there.
    EXPECT_EQ(written, whole.repeated(writes - 1));
    EXPECT_GT(writes, 1);
}

namespace {

// A file of `bytes` bytes of data (it takes them on the disk).
void recordFile(const QString& path, qint64 bytes, int ageSeconds = 0)
{
    oldFile(path, bytes, ageSeconds);
}

// `st_blocks` counts units of 512 bytes on Linux, whatever the file system's block size, and
// leaves out the holes of a sparse file.
qint64 blocksOf(const QString& path)
{
    struct stat facts {};
    ::stat(QFile::encodeName(path).constData(), &facts);
    return qint64(facts.st_blocks) * 512;
}

} // namespace

// The bound counts what the folder's files take on the disk, and removes the
// bench's own closed records only, oldest start first, whatever their
// modification times say.
TEST(WorkRecord, KeepsTheFolderWithinItsBoundByRemovingOnlyClosedRecords)
{
    Folder folder;
    QDir().mkpath(folder.logs);
    const auto in = [&](const char* name) {
        return folder.logs + QLatin1Char('/') + QLatin1String(name);
    };
    // Ten blocks of 4096 bytes, so with blocks of that size a file takes no more on the disk than
    // its length.
    constexpr qint64 piece = 40960;
    recordFile(in("notes.txt"), piece, 9000);
    // The oldest start, 09:00 in UTC, but modified last of the three full-sized records. Choosing
    // by modification time would spare it.
    recordFile(in("2026-12-29_10-00-00.000+0100.log"), piece, 10);
    // Older than the one above: 09:30 in UTC.
    recordFile(in("2026-12-29_10-30-00.000+0100.log"), piece, 3000);
    // 11:00 in UTC, the latest start of these three, though its local time reads the same as the
    // first one's.
    recordFile(in("2026-12-29_10-00-00.000-0100.log"), piece, 3000);
    // Sparse: a gigabyte by its size, nothing on the disk.
    {
        QFile sparse(in("2026-12-30_10-00-00.000+0100.log"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(qint64(1) << 30));
    }
    // The numbers below count on this file taking next to nothing; a file system that can't store
    // holes ends the test here.
    ASSERT_LT(blocksOf(in("2026-12-30_10-00-00.000+0100.log")), piece);
    // Four pieces are 163840 bytes against a bound of 152880, so opening has to remove one. That
    // leaves 30000 bytes free: the first write of 20000 characters fits, the second doesn't and
    // costs the next oldest record.
    const qint64 bound = 3 * piece + 30000;
    auto record = folder.open(bound);
    ASSERT_TRUE(record);
    EXPECT_FALSE(QFile::exists(in("2026-12-29_10-00-00.000+0100.log")));
    EXPECT_TRUE(QFile::exists(in("2026-12-29_10-30-00.000+0100.log")));
    EXPECT_TRUE(QFile::exists(in("notes.txt")));
    // Growing past it removes the next oldest, never a file of someone else.
    EXPECT_FALSE(record->write({start, 0}, QString(20000, QLatin1Char('x'))));
    EXPECT_TRUE(QFile::exists(in("2026-12-29_10-30-00.000+0100.log")));
    EXPECT_FALSE(record->write({start, 0}, QString(20000, QLatin1Char('x'))));
    EXPECT_FALSE(QFile::exists(in("2026-12-29_10-30-00.000+0100.log")));
    EXPECT_TRUE(QFile::exists(in("2026-12-29_10-00-00.000-0100.log")));
    // A run's file as large as the bound leaves: the records go, then the
    // record stops; notes.txt stays.
    std::optional<QString> reason;
    // Up to 400000 more bytes, well past the bound, so a reason has to come before the loop runs
    // out.
    for (int i = 0; i < 20 && !reason; ++i)
        reason = record->write({start, 0}, QString(20000, QLatin1Char('x')));
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(QString::number(bound))) << reason->toStdString();
    EXPECT_FALSE(QFile::exists(in("2026-12-29_10-00-00.000-0100.log")));
    EXPECT_FALSE(QFile::exists(in("2026-12-30_10-00-00.000+0100.log")));
    EXPECT_TRUE(QFile::exists(in("notes.txt")));
    // notes.txt keeps its piece of the bound, which leaves the record at most 152880 - 40960 =
    // 111920 bytes.
    EXPECT_LE(QFileInfo(record->filePath()).size(), bound - piece);
}

TEST(WorkRecord, ARecordAnotherBenchIsWritingIsNeverRemoved)
{
    Folder folder;
    auto other = folder.open();
    ASSERT_TRUE(other);
    ASSERT_FALSE(other->write({start, 0}, QString(50000, QLatin1Char('x'))));
    // The other bench's record fills the bound of this one alone.
    const QDateTime later = start.addSecs(60);
    QString error;
    // Opening succeeds although the folder is already over this bound of 40000. The first write
    // then gives a reason, as there is no closed record to remove.
    auto record = WorkRecord::open(folder.logs, later, 40000, &error);
    ASSERT_TRUE(record) << error.toStdString();
    EXPECT_TRUE(QFile::exists(other->filePath()));
    EXPECT_TRUE(record->write({later, 0}, QStringLiteral("line")));
    EXPECT_TRUE(QFile::exists(other->filePath()));
    EXPECT_FALSE(other->write({start, 1}, QStringLiteral("still recorded")));
    // Closed, it is an old record like any other.
    other.reset();
    auto next = WorkRecord::open(folder.logs, later.addSecs(1), 40000, &error);
    ASSERT_TRUE(next);
    // Of three files two are left: once closed, the record of 50000 bytes no longer escapes the
    // bound and is removed.
    EXPECT_EQ(QDir(folder.logs).entryList(QDir::Files).size(), 2);
}

TEST(WorkRecord, AFolderOfCountlessFilesIsNotScannedToTheEnd)
{
    Folder folder;
    QDir().mkpath(folder.logs);
    // The loop includes maxEntries itself, so there is one file more than that number; the
    // record's own file makes it maxEntries + 2.
    for (int i = 0; i <= WorkRecord::maxEntries; ++i) {
        const QByteArray name = QFile::encodeName(folder.logs) + "/tiny-" + QByteArray::number(i);
        const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    auto record = folder.open();
    ASSERT_TRUE(record);
    // Here too the open succeeds and the first write gives the reason. The count at the end shows
    // that no file was removed.
    const std::optional<QString> reason = record->write({start, 0}, QStringLiteral("line"));
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(QString::number(WorkRecord::maxEntries))) << reason->toStdString();
    EXPECT_EQ(QDir(folder.logs).entryList(QDir::Files).size(), WorkRecord::maxEntries + 2);
}

TEST(WorkLogSettings, KeepsTheTwoSwitchesBesideTheOtherSettings)
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("ork7350-bench.ini"));
    {
        QFile other(file);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("[ports]\nCOM1=usb:0403:6001:A1\n");
    }
    const WorkLogSettings settings(file);
    // There is no [worklog] section yet, so the defaults are read: showTimes false, recordToFile
    // true and the third value not set.
    EXPECT_EQ(settings.load(), (WorkLogSwitches{false, true, std::nullopt}));
    ASSERT_TRUE(settings.save({true, false, std::nullopt}));
    EXPECT_EQ(settings.load(), (WorkLogSwitches{true, false, std::nullopt}));
    const QByteArray written = fileBytes(file);
    EXPECT_TRUE(written.contains("[worklog]")) << written.toStdString();
    EXPECT_TRUE(written.contains("COM1=usb:0403:6001:A1")) << written.toStdString();
    // A hand-edited value that is no switch reads as the default.
    QFile edited(file);
    // Opening for writing empties the file, so the values saved above are gone and can't be what
    // is read back.
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("[worklog]\nshowTimes=maybe\nrecordToFile=0x1\n");
    // Closed first, so that the text is in the file when `load` reads it.
    edited.close();
    EXPECT_EQ(settings.load(), (WorkLogSwitches{false, true, std::nullopt}));
}
