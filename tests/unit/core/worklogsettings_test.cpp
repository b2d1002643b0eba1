/*
 * Checks that the log switches are read from and written to the [worklog] section of an ini file
 * that holds other settings as well. Each test writes a file, loads and saves through
 * `WorkLogSettings` and compares the bytes left on disk.
 */
#include "core/worklogsettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ork::WorkLogSettings;
using ork::WorkLogSwitches;

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A literal with its NUL bytes.
template <size_t n> QByteArray bytes(const char (&literal)[n])
{
    // `n` counts the literal's closing zero, which is left out here.
    return QByteArray(literal, qsizetype(n - 1));
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The switches change their own two lines; the rest of the user's file,
// [worklog]'s other keys included, stays byte for byte.
TEST(WorkLogSettings, theSwitchesChangeOnlyTheirOwnLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ork7350-bench.ini"_qs);
    write(path, bytes("; mine\n[mine]\nraw=a\0b\xff\n\n[worklog]\nmyOwn = 1 ; note\n"
                      "showTimes=false\n\n[ports]\nCOM7=usb:0403:6001:A50285BI:00\n"));
    const WorkLogSettings settings(path);
    // recordToFile isn't in the file yet and reads as its default, true. Saving adds its line
    // right after showTimes.
    EXPECT_EQ(settings.load(), (WorkLogSwitches{false, true, std::nullopt}));
    ASSERT_TRUE(settings.save({true, false, std::nullopt}));
    EXPECT_EQ(settings.load(), (WorkLogSwitches{true, false, std::nullopt}));
    EXPECT_EQ(contentsOf(path),
              bytes("; mine\n[mine]\nraw=a\0b\xff\n\n[worklog]\nmyOwn = 1 ; note\n"
                    "showTimes=true\nrecordToFile=false\n\n[ports]\n"
                    "COM7=usb:0403:6001:A50285BI:00\n"));
}

TEST(WorkLogSettings, aFileTooBigIsLeftAloneAndTheSwitchesKeepTheirDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ork7350-bench.ini"_qs);
    // 2 << 20 is 2 MiB of semicolons, which an ini file takes as a comment. showTimes is true here
    // while its default is false, so a load that did use the file would show.
    const QByteArray big = "[worklog]\nshowTimes=true\n" + QByteArray(2 << 20, ';');
    write(path, big);
    const WorkLogSettings settings(path);
    EXPECT_EQ(settings.load(), WorkLogSwitches());
    EXPECT_FALSE(settings.save({true, false, std::nullopt}));
    EXPECT_TRUE(contentsOf(path) == big);
}

} // namespace
