#include "bench/core/timestamp.h"
#include "bench/core/worklogsettings.h"
#include "bench/core/workrecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ork;

namespace {

const QDateTime start(QDate(2026, 12, 31), QTime(11, 24, 17, 661), QTimeZone(3600));

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

std::string fileText(const QString& path)
{
    return fileBytes(path).toStdString();
}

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
    file.close();
    const timespec times[2] = {{::time(nullptr) - ageSeconds, 0},
                               {::time(nullptr) - ageSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct Folder {
    QTemporaryDir scratch;
    QString logs = scratch.filePath(QStringLiteral("state/ork7350/logs"));
    std::unique_ptr<WorkRecord> open(qint64 bound = WorkRecord::defaultBound)
    {
        QString error;
        auto record = WorkRecord::open(logs, start, bound, &error);
        EXPECT_TRUE(record) << error.toStdString();
        return record;
    }
};

} // namespace

TEST(TimeStamp, IsLocalTimeToTheMillisecondWithItsOffset)
{
    EXPECT_EQ(timeStamp(start), QStringLiteral("2026-12-31T11:24:17.661+01:00"));
    EXPECT_EQ(timeStamp(QDateTime(QDate(2026, 6, 1), QTime(0, 0), QTimeZone(-9000))),
              QStringLiteral("2026-06-01T00:00:00.000-02:30"));
}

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
    EXPECT_EQ(record->filePath(), folder.logs + QStringLiteral("/2026-12-31_11-24-17.661.log"));
    EXPECT_FALSE(
        record->write(start, QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n")));
    EXPECT_FALSE(record->write(start.addMSecs(5), QStringLiteral("<---- 返回：41  接收成功\r\n")));
    EXPECT_FALSE(record->write(start.addMSecs(9), QStringLiteral("no line break")));
    // Read while the record is still open: nothing waits in the bench.
    EXPECT_EQ(fileText(record->filePath()),
              QStringLiteral("2026-12-31T11:24:17.661+01:00 发出一帧，字节数  4\n"
                             "2026-12-31T11:24:17.661+01:00 ----> FD 00 01 02 \n"
                             "2026-12-31T11:24:17.666+01:00 <---- 返回：41  接收成功\n"
                             "2026-12-31T11:24:17.670+01:00 no line break\n")
                  .toStdString());
    EXPECT_EQ(modeOf(record->filePath()), 0600u);
    EXPECT_EQ(modeOf(folder.logs), 0700u);
    EXPECT_EQ(modeOf(QFileInfo(folder.logs).path()), 0700u);
}

TEST(WorkRecord, ASecondStartInTheSameMillisecondTakesTheNextName)
{
    Folder folder;
    auto first = folder.open();
    auto second = folder.open();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(second->filePath()).fileName(),
              QStringLiteral("2026-12-31_11-24-17.661-2.log"));
}

// Nothing is written through a link, and nothing outside the folder.
TEST(WorkRecord, RefusesLinksAndFoldersItCantUse)
{
    const struct {
        const char* name;
        std::function<void(Folder&, const QString& outside)> plant;
    } cases[] = {
        {"a link at the file's name",
         [](Folder& f, const QString& outside) {
             QDir().mkpath(f.logs);
             QFile::link(outside, f.logs + QStringLiteral("/2026-12-31_11-24-17.661.log"));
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
        EXPECT_TRUE(!QFileInfo(outside).isFile() || QFileInfo(outside).size() == 0) << c.name;
        EXPECT_TRUE(QDir(outside).isEmpty()) << c.name;
    }
}

TEST(WorkRecord, AnUnwritableFolderGivesItsReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    Folder folder;
    QDir().mkpath(folder.logs);
    ::chmod(QFile::encodeName(folder.logs).constData(), 0500);
    QString error;
    EXPECT_FALSE(WorkRecord::open(folder.logs, start, WorkRecord::defaultBound, &error));
    EXPECT_TRUE(error.contains(folder.logs)) << error.toStdString();
    ::chmod(QFile::encodeName(folder.logs).constData(), 0700);
}

TEST(WorkRecord, AFullDiskStopsTheRecordWithOneReason)
{
    Folder folder;
    auto record = folder.open();
    ASSERT_TRUE(record);
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    rlimit small = kept;
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString line = QStringLiteral("<---- 返回：41  接收成功\r\n");
    std::optional<QString> reason;
    int writes = 0;
    while (!reason && writes < 100) {
        reason = record->write(start, line);
        ++writes;
    }
    ::setrlimit(RLIMIT_FSIZE, &kept);
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(record->filePath())) << reason->toStdString();
    EXPECT_TRUE(record->isStopped());
    EXPECT_FALSE(record->write(start, line));
    EXPECT_LE(fileBytes(record->filePath()).size(), 200);
}

TEST(WorkRecord, KeepsTheFolderWithinItsBoundOldestFirst)
{
    Folder folder;
    QDir().mkpath(folder.logs);
    const auto old = [&](const char* name) {
        return folder.logs + QLatin1Char('/') + QLatin1String(name);
    };
    oldFile(old("oldest.log"), 400, 3000);
    oldFile(old("older.log"), 400, 2000);
    oldFile(old("old.log"), 400, 1000);
    // Starting removes the oldest until the folder is within the bound.
    auto record = folder.open(1000);
    ASSERT_TRUE(record);
    EXPECT_FALSE(QFile::exists(old("oldest.log")));
    EXPECT_TRUE(QFile::exists(old("older.log")));
    // Growing past it removes the next oldest, never the run's own file.
    EXPECT_FALSE(record->write(start, QString(150, QLatin1Char('x'))));
    EXPECT_TRUE(QFile::exists(old("older.log")));
    EXPECT_FALSE(record->write(start, QString(150, QLatin1Char('x'))));
    EXPECT_FALSE(QFile::exists(old("older.log")));
    EXPECT_TRUE(QFile::exists(old("old.log")));
    // A run's file larger than the bound alone: the others go, then the record stops.
    std::optional<QString> reason;
    for (int i = 0; i < 10 && !reason; ++i)
        reason = record->write(start, QString(150, QLatin1Char('x')));
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(QStringLiteral("1000"))) << reason->toStdString();
    EXPECT_FALSE(QFile::exists(old("old.log")));
    EXPECT_LE(QFileInfo(record->filePath()).size(), 1000);
    EXPECT_GT(QFileInfo(record->filePath()).size(), 1000 - 200);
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
    EXPECT_EQ(settings.load(), (WorkLogSwitches{false, true, std::nullopt}));
    ASSERT_TRUE(settings.save({true, false, std::nullopt}));
    EXPECT_EQ(settings.load(), (WorkLogSwitches{true, false, std::nullopt}));
    const QByteArray written = fileBytes(file);
    EXPECT_TRUE(written.contains("[worklog]")) << written.toStdString();
    EXPECT_TRUE(written.contains("COM1=usb:0403:6001:A1")) << written.toStdString();
    // A hand-edited value that is no switch reads as the default.
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("[worklog]\nshowTimes=maybe\nrecordToFile=0x1\n");
    edited.close();
    EXPECT_EQ(settings.load(), (WorkLogSwitches{false, true, std::nullopt}));
}
