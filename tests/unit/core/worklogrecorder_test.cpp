/*
 * Checks the recorder that writes work log lines to a file as they come, and the separate function
 * that saves a log text to a chosen path. The recorder is started with a folder and the kept
 * settings; its switches turn the file on or off, and it tells problems through a callback. The
 * fixture's callback feeds those lines back into the recorder, so a line told while starting must
 * already find the new record open.
 */
#include "core/messages.h"
#include "core/worklogrecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ork;

namespace {

// A fixed time and offset keep the expected stamps the same on any machine. The 5 is the run time
// in milliseconds and shows as +0.005s.
const LineTime at{QDateTime(QDate(2026, 12, 31), QTime(11, 24, 17, 661), QTimeZone(3600)), 5};

std::string fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "(unreadable)";
}

// `lstat` looks at a link itself, not at its target. The mask drops the file type and keeps the
// permission and special bits; a path that doesn't exist gives 0, since `facts` starts zeroed.
mode_t modeOf(const QString& path)
{
    struct stat facts {};
    ::lstat(QFile::encodeName(path).constData(), &facts);
    return facts.st_mode & 07777;
}

// A recorder fed as the work log box feeds it: every line it tells is
// appended, and so recorded too.
struct Recording {
    // Declared first and so destroyed last: the recorder goes before the folder it writes in is
    // removed. `logs` and `settings` also take their paths from it.
    QTemporaryDir scratch;
    QString logs = scratch.filePath(QStringLiteral("logs"));
    WorkLogSettings settings{scratch.filePath(QStringLiteral("ork7350-bench.ini"))};
    QStringList told;
    // The callback holds this object's address, so a Recording has to stay where it was made.
    WorkLogRecorder recorder{[this](const QString& line) {
        told << line;
        recorder.write(at, line + QStringLiteral("\r\n"));
    }};
    void start() { recorder.start(logs, settings); }
    QStringList records() const
    {
        return QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    }
};

} // namespace

TEST(WorkLogRecorder, RecordsWhatItIsFedUntilTheRecordIsTurnedOff)
{
    Recording log;
    log.start();
    ASSERT_TRUE(QFileInfo(log.recorder.filePath()).dir() == QDir(log.logs));
    log.recorder.write(at, QStringLiteral("发出一帧，字节数  4\r\n----> FD 00 01 02 \r\n"));
    WorkLogSwitches off = log.recorder.switches();
    off.recordToFile = false;
    // Taken before the record is turned off, as the recorder's path is empty afterwards.
    const QString file = log.recorder.filePath();
    log.recorder.setSwitches(off);
    EXPECT_TRUE(log.recorder.filePath().isEmpty());
    log.recorder.write(at, QStringLiteral("not recorded\r\n"));
    // Both lines of the one call get the stamp, and CR LF is written as a bare line feed.
    EXPECT_EQ(fileText(file), "2026-12-31T11:24:17.661+01:00 +0.005s 发出一帧，字节数  4\n"
                              "2026-12-31T11:24:17.661+01:00 +0.005s ----> FD 00 01 02 \n");
    EXPECT_TRUE(log.told.isEmpty());
}

// The switches are kept: a recorder started later with the record off keeps
// no file; turning it on starts a new one.
TEST(WorkLogRecorder, KeepsItsSwitchesAndStartsANewRecordWhenTurnedOn)
{
    Recording first;
    first.start();
    // The second switch is the one for the file. Turning it off leaves the finished record in the
    // folder, so one file is still counted after the later start and two once that recorder is
    // turned on.
    first.recorder.setSwitches({true, false, false});
    EXPECT_EQ(first.settings.load(), (WorkLogSwitches{true, false, false}));

    WorkLogRecorder later([](const QString&) {});
    later.start(first.logs, first.settings);
    EXPECT_EQ(later.switches(), (WorkLogSwitches{true, false, false}));
    EXPECT_TRUE(later.filePath().isEmpty());
    EXPECT_EQ(first.records().size(), 1);
    later.setSwitches({true, true, false});
    EXPECT_FALSE(later.filePath().isEmpty());
    EXPECT_EQ(first.records().size(), 2);
}

TEST(WorkLogRecorder, TellsInOneLineWhyARecordCantBeKeptOrWhatItChanged)
{
    {
        // A file where the folder should be.
        Recording log;
        QFile blocker(log.logs);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        log.start();
        // Just one line is told, even though the callback writes it back into a recorder that has
        // no file to put it in.
        ASSERT_EQ(log.told.size(), 1);
        EXPECT_TRUE(log.told[0].startsWith(messages::recordNotKept.arg(QString())))
            << log.told[0].toStdString();
        EXPECT_TRUE(log.recorder.filePath().isEmpty());
    }
    {
        // A folder others could write is made the user's alone, and the
        // line that says so is the record's first.
        Recording log;
        ASSERT_TRUE(QDir().mkpath(log.logs));
        ASSERT_EQ(::chmod(QFile::encodeName(log.logs).constData(), 0777), 0);
        log.start();
        ASSERT_EQ(log.told.size(), 1);
        EXPECT_TRUE(log.told[0].startsWith(messages::recordFolderTightened.arg(QString())));
        EXPECT_EQ(modeOf(log.logs), 0700u);
        EXPECT_EQ(fileText(log.recorder.filePath()),
                  "2026-12-31T11:24:17.661+01:00 +0.005s " + log.told[0].toStdString() + "\n");
    }
}

// A regular file takes the link's place, where writing through the link would have changed
// target.txt. Unlike a record, the saved text keeps its CR LF and gets no stamps.
TEST(SaveWorkLogText, ReplacesTheFileForTheUserAloneAndALinkRatherThanItsTarget)
{
    QTemporaryDir scratch;
    const QString target = scratch.filePath(QStringLiteral("target.txt"));
    const QString saved = scratch.filePath(QStringLiteral("工作记录.txt"));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    ASSERT_TRUE(QFile::link(target, saved));

    EXPECT_EQ(saveWorkLogText(saved, QStringLiteral("发出一帧\r\n")), std::nullopt);
    EXPECT_EQ(fileText(saved), "发出一帧\r\n");
    EXPECT_FALSE(QFileInfo(saved).isSymLink());
    EXPECT_EQ(modeOf(saved), 0600u);
    EXPECT_EQ(fileText(target), "kept");
    // Hidden files count too, so a temporary file left behind would make three.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // The missing folder isn't created; the call answers with a reason instead.
    const std::optional<QString> problem =
        saveWorkLogText(scratch.filePath(QStringLiteral("missing/log.txt")), QStringLiteral("x"));
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->isEmpty());
}

// The trace is for support: silent unless QT_LOGGING_RULES asks for it.
TEST(WorkLogRecorder, TracesOnlyWhenAsked)
{
    // Warnings stay on while debug output is off. A rule in the environment that turns on debug
    // output for ork.record makes the second check fail.
    EXPECT_STREQ(recordTrace().categoryName(), "ork.record");
    EXPECT_FALSE(recordTrace().isDebugEnabled());
    EXPECT_TRUE(recordTrace().isWarningEnabled());
}
