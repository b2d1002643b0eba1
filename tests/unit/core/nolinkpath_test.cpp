/*
 * Checks that folders and files are opened, made and written without being led elsewhere by a
 * link, another user's entry or something that is not a plain file. The two refusal tests run
 * tables of cases: a row plants its trap in a new scratch folder, the call starts from a
 * descriptor of that folder, and the test compares the problem reported and looks for traces left
 * behind. The other tests cover what must succeed, such as making missing folders and tightening
 * their mode, and what an append leaves when the disk takes only part of it.
 */
#include "files/nolinkpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ork;

namespace {

// What the hostile cases plant, in a scratch folder: `outside` is where a
// link leads, and must stay empty.
struct Scratch {
    // Removes the folder with its contents when the Scratch goes, so what one case plants does not
    // reach the next.
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QString outside() const { return path("outside"); }
    Scratch() { QDir().mkpath(outside()); }
    // The assertion macros return from the function without a value, so the helpers that use them
    // must return void.
    void link(const char* name) const { ASSERT_TRUE(QFile::link(outside(), path(name))); }
    void folder(const char* name) const { ASSERT_TRUE(QDir().mkpath(path(name))); }
    bool outsideUntouched() const { return QDir(outside()).isEmpty(); }
};

// Giving a file away takes root, and the account "nobody" must exist. Without either there is no
// value, and the cases that need another owner are skipped rather than failed.
std::optional<uid_t> otherUser()
{
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        return std::nullopt;
    // The record belongs to the C library and a later lookup may overwrite it, so the number is
    // copied out here.
    return nobody->pw_uid;
}

void giveAway(const QString& path, uid_t uid)
{
    // lchown changes a link itself, not what it leads to.
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, uid), 0);
}

// The permission bits with set-user-ID, set-group-ID and sticky, of the entry itself and not of a
// link's target. The struct starts zeroed, so a missing path gives 0, which matches none of the
// modes expected below.
mode_t modeOf(const QString& path)
{
    struct stat facts {};
    ::lstat(QFile::encodeName(path).constData(), &facts);
    return facts.st_mode & 07777;
}

} // namespace

// Every way a path can lead somewhere else than it says, for the walk to a
// folder: each is refused with what it found and where.
TEST(FolderWithoutLinks, RefusesEveryHostilePath)
{
    const std::optional<uid_t> other = otherUser();
    const struct {
        const char* name;
        std::function<void(const Scratch&)> plant;
        const char* path;
        bool create;
        PathProblem problem;
        // The part of the path that stopped the walk, not the whole path: for "real/link/x" it is
        // "real/link".
        const char* where;
        bool needsOtherUser = false;
    } cases[] = {
        {"a link as the folder", [](const Scratch& s) { s.link("link"); }, "link", false,
         PathProblem::Link, "link"},
        {"a link with a dot after it", [](const Scratch& s) { s.link("link"); }, "link/.", false,
         PathProblem::Link, "link"},
        {"a link on the way", [](const Scratch& s) { s.link("link"); }, "link/out", true,
         PathProblem::Link, "link"},
        {"a link deeper on the way",
         [](const Scratch& s) {
             s.folder("real");
             // Planted inside a real folder, so looking at the first part of the path alone would
             // not find it.
             ASSERT_TRUE(QFile::link(s.outside(), s.path("real/link")));
         },
         "real/link/x", true, PathProblem::Link, "real/link"},
        {"a file where a folder goes",
         [](const Scratch& s) {
             QFile file(s.path("file"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         "file/x", true, PathProblem::NotAFolder, "file"},
        {"a missing folder, not made", [](const Scratch&) {}, "missing", false, PathProblem::System,
         "missing"},
        {"another user's folder",
         [&](const Scratch& s) {
             s.folder("theirs");
             // The optional is read without a check: rows that plant this are flagged
             // needsOtherUser, and the loop passes over them before planting when there is no
             // other user.
             giveAway(s.path("theirs"), *other);
         },
         "theirs", false, PathProblem::OtherUser, "theirs", true},
        {"a missing folder inside another user's",
         [&](const Scratch& s) {
             s.folder("theirs");
             giveAway(s.path("theirs"), *other);
         },
         "theirs/mine", true, PathProblem::OtherUser, "theirs", true},
    };
    for (const auto& c : cases) {
        if (c.needsOtherUser && !other)
            continue;
        Scratch scratch;
        c.plant(scratch);
        const Descriptor base(::open(QFile::encodeName(scratch.dir.path()).constData(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FolderWalk walk;
        walk.createMissing = c.create;
        const PathResult result =
            openFolderWithoutLinks(base.get(), QString::fromLatin1(c.path), walk);
        EXPECT_FALSE(result.isOpen()) << c.name;
        EXPECT_EQ(result.problem, c.problem) << c.name;
        EXPECT_EQ(result.where, QLatin1String(c.where)) << c.name;
        EXPECT_FALSE(result.reason().isEmpty()) << c.name;
        // Reporting the right problem is not enough: a walk that first made "out" or "x" through
        // the link would have left it in the outside folder.
        EXPECT_TRUE(scratch.outsideUntouched()) << c.name;
        // Holds for the rows that never name this path too; it matters for the last one, where the
        // walk may create folders but must not do so inside another user's.
        EXPECT_FALSE(QFileInfo::exists(scratch.path("theirs/mine"))) << c.name;
    }
}

TEST(FolderWithoutLinks, MakesWhatIsMissingAndTightensWhereAsked)
{
    Scratch scratch;
    const Descriptor base(::open(QFile::encodeName(scratch.dir.path()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // With the mask at 0 nothing is taken off the modes asked for, so the 0700 found below comes
    // from the code under test and not from the caller's umask.
    const mode_t kept = ::umask(0);
    FolderWalk walk;
    walk.createMissing = true;
    walk.tightenLast = true;
    // The "." stands for the folder already reached, so the result is a/b/c, three folders.
    PathResult made = openFolderWithoutLinks(base.get(), QStringLiteral("a/b/./c"), walk);
    ASSERT_TRUE(made.isOpen()) << made.reason().toStdString();
    // Zero means that nothing was tightened: the last folder was just made with the right mode.
    EXPECT_EQ(made.tightenedFrom, 0u);
    for (const char* folder : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(scratch.path(folder)), 0700u) << folder;
    // Missing parents made with exactly the mode asked, whatever the umask.
    PathResult parents = makeMissingFolders(scratch.path("x/y/z"), 0700);
    EXPECT_TRUE(parents.isOpen());
    for (const char* folder : {"x", "x/y", "x/y/z"})
        EXPECT_EQ(modeOf(scratch.path(folder)), 0700u) << folder;
    ::umask(kept);

    ::chmod(QFile::encodeName(scratch.path("a/b/c")).constData(), 0777);
    PathResult tightened = openFolderWithoutLinks(base.get(), QStringLiteral("a/b/c"), walk);
    ASSERT_TRUE(tightened.isOpen());
    // The folder was opened to everybody just above; the walk reports the old mode and leaves 0700
    // behind.
    EXPECT_EQ(tightened.tightenedFrom, 0777u);
    EXPECT_EQ(modeOf(scratch.path("a/b/c")), 0700u);
}

// The same for the file: what is not the user's own regular file is not
// written, and nothing is written through a link.
TEST(FileWithoutLinks, AppendsOnlyToTheUsersOwnRegularFile)
{
    const std::optional<uid_t> other = otherUser();
    const struct {
        const char* name;
        std::function<void(const Scratch&)> plant;
        PathProblem problem;
        bool needsOtherUser = false;
    } cases[] = {
        {"a link to a folder", [](const Scratch& s) { s.link("x.log"); }, PathProblem::Link},
        {"a link to a file",
         [](const Scratch& s) {
             // A link can be made before its target exists. The target is then created empty, so
             // that any byte written through the link shows in its size.
             ASSERT_TRUE(QFile::link(s.outside() + QStringLiteral("/f"), s.path("x.log")));
             QFile file(s.outside() + QStringLiteral("/f"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         PathProblem::Link},
        {"a link that leads nowhere",
         [](const Scratch& s) {
             // Opening this link with plain O_CREAT would make the missing target, which is why
             // the test looks for "none" outside afterwards.
             ASSERT_TRUE(QFile::link(s.outside() + QStringLiteral("/none"), s.path("x.log")));
         },
         PathProblem::Link},
        {"a FIFO",
         [](const Scratch& s) {
             // A write-only open of a FIFO waits for a reader unless told not to. None ever comes
             // here, so an open that waits would hang the test instead of failing it.
             ASSERT_EQ(::mkfifo(QFile::encodeName(s.path("x.log")).constData(), 0600), 0);
         },
         PathProblem::NotRegular},
        {"a folder", [](const Scratch& s) { s.folder("x.log"); }, PathProblem::NotRegular},
        {"another user's file",
         [&](const Scratch& s) {
             QFile file(s.path("x.log"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             giveAway(s.path("x.log"), *other);
         },
         PathProblem::OtherUser, true},
    };
    for (const auto& c : cases) {
        if (c.needsOtherUser && !other)
            continue;
        Scratch scratch;
        c.plant(scratch);
        const Descriptor base(::open(QFile::encodeName(scratch.dir.path()).constData(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const PathResult appended =
            openForAppending(base.get(), QStringLiteral("x.log"), QStringLiteral("x.log"), 0600);
        EXPECT_FALSE(appended.isOpen()) << c.name;
        EXPECT_EQ(appended.problem, c.problem) << c.name;
        // A new file is never made where anything is.
        const PathResult made =
            createNewFile(base.get(), QStringLiteral("x.log"), QStringLiteral("x.log"), 0600);
        EXPECT_FALSE(made.isOpen()) << c.name;
        // The same answer for each row, whatever holds the name: a link that leads nowhere counts
        // as taken too.
        EXPECT_EQ(made.problem, PathProblem::Taken) << c.name;
        // The size of a missing file is also 0, so the check holds for the rows that make no such
        // file.
        EXPECT_TRUE(QFileInfo(scratch.outside() + QStringLiteral("/f")).size() == 0) << c.name;
        EXPECT_FALSE(QFileInfo::exists(scratch.outside() + QStringLiteral("/none"))) << c.name;
    }
}

// The file size limit stands in for a full disk. A line is 61 bytes and the limit 100, so the
// first line fits and leaves room for 39 bytes of the second. Those 39 must be taken off again, or
// the log would end in half a line.
TEST(FileWithoutLinks, AWriteTheDiskTakesOnlyPartOfIsCutBack)
{
    Scratch scratch;
    const Descriptor base(::open(QFile::encodeName(scratch.dir.path()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    PathResult file =
        openForAppending(base.get(), QStringLiteral("x.log"), QStringLiteral("x.log"), 0600);
    ASSERT_TRUE(file.isOpen()) << file.reason().toStdString();
    EXPECT_EQ(modeOf(scratch.path("x.log")), 0600u);
    // Must come before the limit is lowered: a write past it raises SIGXFSZ, whose default action
    // ends the process, while the test needs the write to return EFBIG.
    failWritesPastFileSizeLimit();
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    rlimit small = kept;
    // Just the soft limit goes down; the hard one stays, so the old value can be put back without
    // privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QByteArray line(60, 'x');
    const int first = appendWhole(file.descriptor.get(), line + '\n');
    const int second = appendWhole(file.descriptor.get(), line + '\n');
    ::setrlimit(RLIMIT_FSIZE, &kept);
    // Checked after the old limit is back, so that a failure message is not itself written under
    // the limit of 100 bytes.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, EFBIG);
    // Exactly the first line with its line break, with no trace of the second.
    EXPECT_EQ(QFileInfo(scratch.path("x.log")).size(), 61);
}
