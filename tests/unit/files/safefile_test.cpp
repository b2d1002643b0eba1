#include "files/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using ork::FileOwner;

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

TEST(SafeFile, aReplacedFileKeepsItsLinkAndItsMode)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(u"dotfiles/bench.ini"_qs);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(real).path()));
    write(real, "old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = dir.filePath(u"bench.ini"_qs);
    ASSERT_TRUE(QFile::link(u"dotfiles/bench.ini"_qs, link));

    EXPECT_EQ(ork::replaceFile(link, "new\n", FileOwner::User), std::nullopt);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentsOf(real), "new\n");
    EXPECT_EQ(modeOf(real), 0640u);
    EXPECT_EQ(QDir(QFileInfo(real).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList(u"bench.ini"_qs))
        << "nothing left beside it";

    // Nothing there yet: made with 0666 less the umask.
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(u"fresh.ini"_qs);
    EXPECT_EQ(ork::replaceFile(fresh, "x", FileOwner::User), std::nullopt);
    ::umask(mask);
    EXPECT_EQ(contentsOf(fresh), "x");
    EXPECT_EQ(modeOf(fresh), 0644u);
}

TEST(SafeFile, whatIsNoRegularFileIsLeftAsItIs)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"fifo"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dangling = dir.filePath(u"dangling"_qs);
    ASSERT_TRUE(QFile::link(dir.filePath(u"gone"_qs), dangling));
    const QString folder = dir.filePath(u"folder"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString path;
        const char* problem;
    } cases[] = {{fifo, "is a FIFO"}, {dangling, "leads nowhere"}, {folder, "is a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const auto problem = ork::replaceFile(c.path, "x", FileOwner::User);
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->contains(QLatin1StringView(c.problem))) << problem->toStdString();
        const auto read = ork::readWholeFile(c.path, FileOwner::User, 100);
        EXPECT_FALSE(read.bytes);
        EXPECT_TRUE(read.problem.contains(QLatin1StringView(c.problem)));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"gone"_qs))) << "not written through the link";
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(SafeFile, aFileOverTheLimitIsNotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big"_qs);
    write(path, QByteArray(1000, 'x'));
    EXPECT_EQ(ork::readWholeFile(path, FileOwner::User, 1000).bytes, QByteArray(1000, 'x'));
    const auto over = ork::readWholeFile(path, FileOwner::User, 999);
    EXPECT_FALSE(over.bytes);
    EXPECT_EQ(over.problem, u"is over 999 bytes"_qs);
    // A 2 GB sparse file: refused at once, by its size.
    const QString sparse = dir.filePath(u"sparse"_qs);
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(2) << 30));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ork::readWholeFile(sparse, FileOwner::User, 1 << 20).problem, u"is over 1 MiB"_qs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    const auto missing = ork::readWholeFile(dir.filePath(u"none"_qs), FileOwner::User, 10);
    EXPECT_TRUE(missing.missing);
    EXPECT_TRUE(missing.problem.isEmpty());
}

// A program killed at any moment of a replace leaves the old file or the
// new one, whole: never a mix, never a cut.
TEST(SafeFile, aKillDuringAReplaceLeavesTheOldFileOrTheNewOneWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.ini"_qs);
    const QByteArray old(256 * 1024, 'o');
    const QByteArray fresh(4 * 1024 * 1024, 'n');
    std::mt19937 random(7350);
    int sawOld = 0;
    int sawNew = 0;
    // Kills at random moments, from before the first byte to after the
    // rename; the last round is not killed and must end with the new file.
    constexpr int rounds = 40;
    for (int round = 0; round <= rounds; ++round) {
        write(path, old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ork::replaceFile(path, fresh, FileOwner::User);
            ::_exit(0);
        }
        if (round < rounds) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray after = contentsOf(path);
        ASSERT_TRUE(after == old || after == fresh) << "round " << round << ": " << after.size();
        (after == old ? sawOld : sawNew)++;
    }
    EXPECT_EQ(contentsOf(path), fresh);
    std::printf("killed before the rename %d times, after it %d times\n", sawOld, sawNew - 1);
}

} // namespace
