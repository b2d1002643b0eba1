#include "files/safefile.h"

#include "support/otheruser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ork;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

mode_t modeOf(const QString& path, bool followLink = true)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status);
    return status.st_mode & 07777;
}

// A scratch folder for the hostile cases. `outside` holds what links lead
// to: the user's own file `f` (0640), a FIFO, and whatever a case puts there.
struct Scratch {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    Scratch()
    {
        QDir().mkpath(path(u"outside"_qs));
        write(path(u"outside/f"_qs), "outside\n");
        ::chmod(QFile::encodeName(path(u"outside/f"_qs)).constData(), 0640);
        ::mkfifo(QFile::encodeName(path(u"outside/fifo"_qs)).constData(), 0600);
    }
    void link(const QString& target, const QString& name) const
    {
        ASSERT_TRUE(QFile::link(target, path(name))) << name.toStdString();
    }
    void folder(const QString& name) const { ASSERT_TRUE(QDir().mkpath(path(name))); }
    void giveAway(const QString& name, uid_t uid) const
    {
        ASSERT_EQ(::lchown(QFile::encodeName(path(name)).constData(), uid, uid), 0);
    }

    // Everything in the folder as it is, links not followed: a refused call
    // must leave all of it so, and make nothing beside it.
    std::map<std::string, std::string> everything() const
    {
        std::map<std::string, std::string> entries;
        QDirIterator it(dir.path(),
                        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            struct stat facts {};
            ::lstat(QFile::encodeName(entry).constData(), &facts);
            QString what = QStringLiteral("%1 uid %2 ").arg(facts.st_mode, 0, 8).arg(facts.st_uid);
            if (S_ISLNK(facts.st_mode))
                what += QFileInfo(entry).symLinkTarget();
            else if (S_ISREG(facts.st_mode))
                what += QString::fromLatin1(contentsOf(entry));
            entries[QDir(dir.path()).relativeFilePath(entry).toStdString()] = what.toStdString();
        }
        return entries;
    }
};

// The calls the bench's programs open files with, each on a path relative to
// the scratch folder; empty when it worked, else why not, in its words.
QString readIt(const Scratch& s, const QString& path, QByteArray* bytes)
{
    const FileRead read = readWholeFile(s.path(path), FileOwner::User, 100);
    if (read.bytes)
        *bytes = *read.bytes;
    return read.missing ? QStringLiteral("(missing)") : read.problem;
}

QString replaceIt(const Scratch& s, const QString& path)
{
    return replaceFile(s.path(path), "new\n", FileOwner::User).value_or(QString());
}

// Through the folders without links, missing ones made, as the record and
// the WAV folder walk.
QString walkAnd(const Scratch& s, const QString& path, bool createNew)
{
    const Descriptor base(
        ::open(QFile::encodeName(s.dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const qsizetype slash = path.lastIndexOf(u'/');
    FolderWalk walk;
    walk.createMissing = true;
    PathResult folder =
        openFolderWithoutLinks(base.get(), slash < 0 ? u"."_qs : path.left(slash), walk);
    if (!folder.isOpen())
        return folder.where + u' ' + folder.reason();
    const QString name = path.mid(slash + 1);
    PathResult file = createNew ? createNewFile(folder.descriptor.get(), name, path, 0600)
                                : openForAppending(folder.descriptor.get(), name, path, 0600);
    if (!file.isOpen())
        return file.where + u' ' + file.reason();
    if (const int error = appendWhole(file.descriptor.get(), "line\n"))
        return QString::fromLocal8Bit(std::strerror(error));
    return {};
}

} // namespace

// Every way a name can lead somewhere else than it says, or to something that
// is no file of the user's, against each way the programs open a file: read
// (the settings file, installed data; links followed), replace (the settings
// file: a link stays a link, what it leads to is replaced), append (the
// --log file) and a new file (the record, the WAV files), both reached
// through folders without links. What is refused is left exactly as it was,
// and nothing is made beside it; nothing waits on a FIFO.
TEST(SafeFile, HostileCasesAgainstEveryWayToOpenAFile)
{
    const auto other = test::OtherUser::find();
    const uid_t theirUid = other ? other->uid : 0;
    const QString theirs = QStringLiteral("belongs to another user (uid %1)").arg(theirUid);
    const auto theirFile = [&](const Scratch& s, const QString& name) {
        write(s.path(name), "theirs\n");
        s.giveAway(name, theirUid);
    };
    // Expected outcomes: nothing when the call works; else words its answer holds.
    const std::optional<QString> works;
    const auto says = [](const char* words) { return std::optional(QString::fromUtf8(words)); };
    struct Case {
        const char* name;
        std::function<void(const Scratch&)> plant;
        QString path;
        std::optional<QString> read;
        std::optional<QString> replace;
        std::optional<QString> append;
        std::optional<QString> create;
        // What the path reads as, where reading works.
        QByteArray holds = "outside\n";
        enum Needs { Nothing, OtherUser, DeviceNodes } needs = Nothing;
    };
    const std::vector<Case> cases = {
        {"a link at the leaf to the user's own file",
         [](const Scratch& s) { s.link(u"outside/f"_qs, u"f"_qs); }, u"f"_qs, works, works,
         says("f is a symbolic link"), says("f exists already")},
        {"a link at the leaf that leads nowhere",
         [](const Scratch& s) { s.link(u"outside/none"_qs, u"f"_qs); }, u"f"_qs,
         says("is a link that leads nowhere"), says("is a link that leads nowhere"),
         says("f is a symbolic link"), says("f exists already")},
        {"a link at the leaf to a FIFO",
         [](const Scratch& s) { s.link(u"outside/fifo"_qs, u"f"_qs); }, u"f"_qs,
         says("is a FIFO, not a regular file"), says("is a FIFO, not a regular file"),
         says("f is a symbolic link"), says("f exists already")},
        {"a link at the leaf to a device",
         [](const Scratch& s) { s.link(u"/dev/null"_qs, u"f"_qs); }, u"f"_qs,
         says("is a character device, not a regular file"),
         says("is a character device, not a regular file"), says("f is a symbolic link"),
         says("f exists already")},
        {"a link at the leaf to a folder", [](const Scratch& s) { s.link(u"outside"_qs, u"f"_qs); },
         u"f"_qs, says("is a folder, not a regular file"), says("is a folder, not a regular file"),
         says("f is a symbolic link"), says("f exists already")},
        {"a link as a folder on the way",
         [](const Scratch& s) { s.link(u"outside"_qs, u"dir"_qs); }, u"dir/f"_qs, works, works,
         says("dir is a symbolic link"), says("dir is a symbolic link")},
        {"a link deeper on the way",
         [](const Scratch& s) {
             s.folder(u"real"_qs);
             s.link(u"../outside"_qs, u"real/dir"_qs);
         },
         u"real/dir/f"_qs, works, works, says("real/dir is a symbolic link"),
         says("real/dir is a symbolic link")},
        {"a link on the way with a dot after it",
         [](const Scratch& s) { s.link(u"outside"_qs, u"dir"_qs); }, u"dir/./f"_qs, works, works,
         says("dir is a symbolic link"), says("dir is a symbolic link")},
        {"a link on the way reached through ..",
         [](const Scratch& s) {
             s.folder(u"real"_qs);
             s.link(u"outside"_qs, u"dir"_qs);
         },
         u"real/../dir/f"_qs, works, works, says("real/../dir is a symbolic link"),
         says("real/../dir is a symbolic link")},
        {"a FIFO in place of the file",
         [](const Scratch& s) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(s.path(u"f"_qs)).constData(), 0600), 0);
         },
         u"f"_qs, says("is a FIFO, not a regular file"), says("is a FIFO, not a regular file"),
         says("f is a FIFO, not a regular file"), says("f exists already")},
        {"a device in place of the file",
         [](const Scratch& s) {
             // Only with CAP_MKNOD; the case is skipped where none is made.
             ::mknod(QFile::encodeName(s.path(u"f"_qs)).constData(), S_IFCHR | 0600, makedev(1, 3));
         },
         u"f"_qs,
         says("is a character device, not a regular file"),
         says("is a character device, not a regular file"),
         says("f is a character device, not a regular file"),
         says("f exists already"),
         {},
         Case::DeviceNodes},
        {"a folder in place of the file", [](const Scratch& s) { s.folder(u"f"_qs); }, u"f"_qs,
         says("is a folder, not a regular file"), says("is a folder, not a regular file"),
         says("f is a folder, not a regular file"), says("f exists already")},
        {"a file where a folder goes", [](const Scratch& s) { write(s.path(u"x"_qs), "x\n"); },
         u"x/f"_qs, says("(missing)"), says("can't be written: Not a directory"),
         says("x is not a folder"), says("x is not a folder")},
        {"another user's file",
         [&](const Scratch& s) { theirFile(s, u"f"_qs); },
         u"f"_qs,
         theirs,
         theirs,
         u"f "_qs + theirs,
         says("f exists already"),
         {},
         Case::OtherUser},
        {"a hard link to another user's file",
         [&](const Scratch& s) {
             theirFile(s, u"outside/theirs"_qs);
             ASSERT_EQ(::link(QFile::encodeName(s.path(u"outside/theirs"_qs)).constData(),
                              QFile::encodeName(s.path(u"f"_qs)).constData()),
                       0);
         },
         u"f"_qs,
         theirs,
         theirs,
         u"f "_qs + theirs,
         says("f exists already"),
         {},
         Case::OtherUser},
        // Replaced, the other name keeps the old contents (the table below
        // checks everything but the replaced name is left as it was); not
        // appended to, which would change the other name too.
        {"a hard link to the user's own file",
         [](const Scratch& s) {
             ASSERT_EQ(::link(QFile::encodeName(s.path(u"outside/f"_qs)).constData(),
                              QFile::encodeName(s.path(u"f"_qs)).constData()),
                       0);
         },
         u"f"_qs, works, works, says("f has other names (hard links)"), says("f exists already")},
        {"another user's folder",
         [&](const Scratch& s) {
             s.folder(u"theirs"_qs);
             theirFile(s, u"theirs/f"_qs);
             s.giveAway(u"theirs"_qs, theirUid);
         },
         u"theirs/f"_qs,
         theirs,
         theirs,
         u"theirs "_qs + theirs,
         u"theirs "_qs + theirs,
         {},
         Case::OtherUser},
        {"a missing folder inside another user's",
         [&](const Scratch& s) {
             s.folder(u"theirs"_qs);
             s.giveAway(u"theirs"_qs, theirUid);
         },
         u"theirs/mine/f"_qs,
         says("(missing)"),
         says("can't be written: No such file or directory"),
         u"theirs "_qs + theirs,
         u"theirs "_qs + theirs,
         {},
         Case::OtherUser},
        {"a file over the size bound",
         [](const Scratch& s) { write(s.path(u"f"_qs), QByteArray(101, 'x')); }, u"f"_qs,
         says("is over 100 bytes"), works, works, says("f exists already")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs == Case::OtherUser && !other) {
            std::printf("not tried: %s (needs root and a user nobody to give files away)\n",
                        c.name);
            continue;
        }
        const char* const ops[] = {"read", "replace", "append", "a new file"};
        for (int op = 0; op < 4; ++op) {
            SCOPED_TRACE(ops[op]);
            Scratch s;
            c.plant(s);
            if (c.needs == Case::DeviceNodes && !QFileInfo::exists(s.path(c.path))) {
                std::printf("not tried: %s (no device nodes can be made here)\n", c.name);
                break;
            }
            if (::testing::Test::HasFatalFailure())
                return;
            const auto before = s.everything();
            // Read only where it can't block (the FIFO cases).
            const QByteArray held =
                QFileInfo(s.path(c.path)).isFile() ? contentsOf(s.path(c.path)) : QByteArray();
            const QString resolved = QFileInfo(s.path(c.path)).canonicalFilePath();
            const bool wasLink = QFileInfo(s.path(c.path)).isSymLink();
            const mode_t modeBefore = modeOf(s.path(c.path));
            QByteArray bytes;
            const QString answer = op == 0   ? readIt(s, c.path, &bytes)
                                   : op == 1 ? replaceIt(s, c.path)
                                             : walkAnd(s, c.path, op == 3);
            const std::optional<QString>& want = op == 0   ? c.read
                                                 : op == 1 ? c.replace
                                                 : op == 2 ? c.append
                                                           : c.create;
            if (want) {
                EXPECT_TRUE(answer.contains(*want))
                    << "answered: \"" << answer.toStdString() << "\"";
                EXPECT_EQ(s.everything(), before) << "changed although refused";
                continue;
            }
            ASSERT_TRUE(answer.isEmpty()) << answer.toStdString();
            if (op == 0) {
                EXPECT_EQ(bytes, c.holds);
                EXPECT_EQ(s.everything(), before);
            } else if (op == 1) {
                EXPECT_EQ(contentsOf(s.path(c.path)), "new\n");
                EXPECT_EQ(QFileInfo(s.path(c.path)).isSymLink(), wasLink);
                EXPECT_EQ(modeOf(s.path(c.path)), modeBefore);
                // Nothing but the replaced file changed: no other name of
                // it, nothing left beside it.
                auto after = s.everything();
                const std::string replaced =
                    QDir(s.dir.path()).relativeFilePath(resolved).toStdString();
                after.erase(replaced);
                auto rest = before;
                rest.erase(replaced);
                EXPECT_EQ(after, rest);
            } else {
                EXPECT_EQ(contentsOf(s.path(c.path)), held + "line\n");
            }
        }
    }
}

// A replace that races with someone swapping the name for a link to a FIFO:
// the FIFO is never replaced, whichever the replace met.
TEST(SafeFile, AReplaceRacingASwappedLinkNeverReplacesWhatItDidNotCheck)
{
    Scratch s;
    const QString path = s.path(u"f"_qs);
    const QByteArray name = QFile::encodeName(path);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        const QByteArray regular = QFile::encodeName(s.path(u"regular"_qs));
        const QByteArray link = QFile::encodeName(s.path(u"linked"_qs));
        while (!done) {
            // A regular file, then a link to the FIFO, each renamed into place.
            ::close(::open(regular.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            ::rename(regular.constData(), name.constData());
            if (::symlink("outside/fifo", link.constData()) == 0)
                ::rename(link.constData(), name.constData());
        }
    });
    int replaced = 0;
    int refused = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until)
        (replaceFile(path, "new\n", FileOwner::User) ? refused : replaced)++;
    done = true;
    swapper.join();
    struct stat facts {};
    ASSERT_EQ(::lstat(QFile::encodeName(s.path(u"outside/fifo"_qs)).constData(), &facts), 0);
    EXPECT_TRUE(S_ISFIFO(facts.st_mode));
    EXPECT_GT(replaced, 0);
    EXPECT_GT(refused, 0);
    std::printf("replaced %d times, refused %d times\n", replaced, refused);
}

TEST(SafeFile, AFileMadeAfreshGetsTheUmasksModeAndAFixedModeIsKept)
{
    QTemporaryDir dir;
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(u"fresh.ini"_qs);
    EXPECT_EQ(ork::replaceFile(fresh, "x", FileOwner::User), std::nullopt);
    ::umask(mask);
    EXPECT_EQ(contentsOf(fresh), "x");
    EXPECT_EQ(modeOf(fresh), 0644u);

    // The saved work log: a link there is replaced by a file of the user's alone.
    const QString target = dir.filePath(u"target.txt"_qs);
    write(target, "kept");
    const QString saved = dir.filePath(u"saved.txt"_qs);
    ASSERT_TRUE(QFile::link(target, saved));
    Replacing how;
    how.owner = FileOwner::Anyone;
    how.throughLink = false;
    how.checkExisting = false;
    how.mode = 0600;
    EXPECT_EQ(replaceFileWith(saved, "log", how).problem, PathProblem::None);
    EXPECT_FALSE(QFileInfo(saved).isSymLink());
    EXPECT_EQ(modeOf(saved, false), 0600u);
    EXPECT_EQ(contentsOf(saved), "log");
    EXPECT_EQ(contentsOf(target), "kept");
}

// ork7350ctl's input may be a stream: a FIFO with no writer yet is opened
// at once, not waited on, and stays non-blocking for the notifier that
// reads it; a folder is still refused.
TEST(SafeFile, AStreamIsOpenedWithoutWaitingAndAFolderIsRefused)
{
    Scratch s;
    FileOpening how;
    how.access = FileOpening::Access::ReadStream;
    how.owner = FileOwner::Anyone;
    how.followLinks = true;
    const PathResult fifo = openFile(AT_FDCWD, s.path(u"outside/fifo"_qs), u"fifo"_qs, how);
    ASSERT_TRUE(fifo.isOpen()) << fifo.reason().toStdString();
    EXPECT_TRUE(S_ISFIFO(fifo.type));
    EXPECT_TRUE(::fcntl(fifo.descriptor.get(), F_GETFL) & O_NONBLOCK);
    const PathResult file = openFile(AT_FDCWD, s.path(u"outside/f"_qs), u"f"_qs, how);
    ASSERT_TRUE(file.isOpen());
    EXPECT_TRUE(S_ISREG(file.type));
    const PathResult folder = openFile(AT_FDCWD, s.path(u"outside"_qs), u"outside"_qs, how);
    EXPECT_EQ(folder.problem, PathProblem::NotRegular);
    EXPECT_TRUE(S_ISDIR(folder.type));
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

TEST(FolderWithoutLinks, MakesWhatIsMissingOnlyWhenAskedAndTightensWhereAsked)
{
    Scratch scratch;
    const Descriptor base(::open(QFile::encodeName(scratch.dir.path()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const PathResult notMade = openFolderWithoutLinks(base.get(), u"missing"_qs, FolderWalk());
    EXPECT_FALSE(notMade.isOpen());
    EXPECT_EQ(notMade.problem, PathProblem::System);
    EXPECT_EQ(notMade.where, u"missing"_qs);
    EXPECT_FALSE(QFileInfo::exists(scratch.path(u"missing"_qs)));

    const mode_t kept = ::umask(0);
    FolderWalk walk;
    walk.createMissing = true;
    walk.tightenLast = true;
    PathResult made = openFolderWithoutLinks(base.get(), QStringLiteral("a/b/./c"), walk);
    ASSERT_TRUE(made.isOpen()) << made.reason().toStdString();
    EXPECT_EQ(made.tightenedFrom, 0u);
    for (const char16_t* folder : {u"a", u"a/b", u"a/b/c"})
        EXPECT_EQ(modeOf(scratch.path(QString::fromUtf16(folder))), 0700u);
    // Missing parents made with exactly the mode asked, whatever the umask.
    PathResult parents = makeMissingFolders(scratch.path(u"x/y/z"_qs), 0700);
    EXPECT_TRUE(parents.isOpen());
    for (const char16_t* folder : {u"x", u"x/y", u"x/y/z"})
        EXPECT_EQ(modeOf(scratch.path(QString::fromUtf16(folder))), 0700u);
    ::umask(kept);

    ::chmod(QFile::encodeName(scratch.path(u"a/b/c"_qs)).constData(), 0777);
    PathResult tightened = openFolderWithoutLinks(base.get(), QStringLiteral("a/b/c"), walk);
    ASSERT_TRUE(tightened.isOpen());
    EXPECT_EQ(tightened.tightenedFrom, 0777u);
    EXPECT_EQ(modeOf(scratch.path(u"a/b/c"_qs)), 0700u);
}

TEST(FileWithoutLinks, AWriteTheDiskTakesOnlyPartOfIsCutBack)
{
    Scratch scratch;
    const Descriptor base(::open(QFile::encodeName(scratch.dir.path()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    PathResult file =
        openForAppending(base.get(), QStringLiteral("x.log"), QStringLiteral("x.log"), 0600);
    ASSERT_TRUE(file.isOpen()) << file.reason().toStdString();
    EXPECT_EQ(modeOf(scratch.path(u"x.log"_qs)), 0600u);
    failWritesPastFileSizeLimit();
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    rlimit small = kept;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QByteArray line(60, 'x');
    const int first = appendWhole(file.descriptor.get(), line + '\n');
    const int second = appendWhole(file.descriptor.get(), line + '\n');
    ::setrlimit(RLIMIT_FSIZE, &kept);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, EFBIG);
    EXPECT_EQ(QFileInfo(scratch.path(u"x.log"_qs)).size(), 61);
}
