/*
 * Checks IniText from two sides. The table test loads bytes, applies an edit and compares the
 * whole result, so an unintended change anywhere fails. The other test sends strings both ways
 * between IniText and QSettings through files in a temporary folder, then tries iniStringValue on
 * raw value text, where no result means that the text is no plain string.
 */
#include "files/initext.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using ork::IniText;

QByteArray bytes(const char* text, size_t size)
{
    return QByteArray(text, qsizetype(size));
}
// sizeof counts the literal's closing NUL, which is taken off; NULs inside the text stay. It has
// to be a macro, since sizeof on a pointer parameter would give the pointer's size.
#define BYTES(literal) bytes(literal, sizeof literal - 1)

struct EditCase {
    const char* name;
    QByteArray before;
    std::function<void(IniText&)> edit;
    QByteArray after;
};

// Only the lines of the keys set change; everything else, however odd, stays.
TEST(IniText, editsOnlyTheKeysItSetsAndKeepsEveryOtherByte)
{
    using Entries = std::vector<std::pair<QString, QString>>;
    // Some literals are split before a b or a c, because a hex escape such as \xff takes in every
    // hex digit that follows it.
    const EditCase cases[] = {
        {"no file yet", "", [](IniText& t) { t.setValue("worklog", "showTimes", u"true"_qs); },
         "[worklog]\nshowTimes=true\n"},
        {"a key rewritten in place, its neighbours and comments kept",
         "; mine\n[worklog]\n  myOwn = 1 ; note\nshowTimes = false\n\n[mine]\nx=1\n",
         [](IniText& t) { t.setValue("worklog", "showTimes", u"true"_qs); },
         "; mine\n[worklog]\n  myOwn = 1 ; note\nshowTimes=true\n\n[mine]\nx=1\n"},
        {"a new key after the group's last key, a key given twice once",
         "[worklog]\na=1\nrecordToFile=true\n\n[other]\n[worklog]\nrecordToFile=x\n",
         [](IniText& t) {
             // The new key goes below recordToFile, the last key of the first section. Setting
             // recordToFile then rewrites that first line and drops the one in the second section,
             // whose header stays.
             t.setValue("worklog", "showTimes", u"true"_qs);
             t.setValue("worklog", "recordToFile", u"false"_qs);
         },
         "[worklog]\na=1\nrecordToFile=false\nshowTimes=true\n\n[other]\n[worklog]\n"},
        {"NUL, 0xFF and lines that are no INI at all stay",
         BYTES("\x00\xff[ports\nCOM1=\n[[[\x01\n[mine]\nraw=a\x00"
               "b\xff"
               "c\n[ports]\nCOM2=@Variant(\x7f)\n;;;\nCOM25=x"),
         [](IniText& t) {
             // The unclosed [ports is no header, so the COM1= under it stays. Under the real one
             // COM2 and COM25 go, while the ;;; line is kept below the new entry.
             t.replaceGroup("ports", Entries{{u"COM1"_qs, u"tty:/dev/ttyS0"_qs}});
         },
         BYTES("\x00\xff[ports\nCOM1=\n[[[\x01\n[mine]\nraw=a\x00"
               "b\xff"
               "c\n[ports]\nCOM1=tty:/dev/ttyS0\n;;;\n")},
        {"a group replaced where it stands, its second section emptied and gone",
         "[ports]\nCOM1=a\n[names]\nCOM1=A\n\n[ports]\nCOM3=c\n\n[end]\n",
         [](IniText& t) {
             // Unlike setValue, this takes away the repeated section's header too. The empty list
             // for a group that isn't there adds no header.
             t.replaceGroup("ports", Entries{{u"COM2"_qs, u"b"_qs}});
             t.replaceGroup("provisional", {});
         },
         "[ports]\nCOM2=b\n[names]\nCOM1=A\n\n[end]\n"},
        {"a group added at the end; a file without a last line end gets one", "[mine]\nx=1",
         [](IniText& t) {
             t.replaceGroup("ports", Entries{{u"COM1"_qs, u"a, b"_qs}});
         },
         "[mine]\nx=1\n\n[ports]\nCOM1=\"a, b\"\n"},
        {"a header with a comment after it is its group's",
         "[worklog] ; the log's switches\nshowTimes=false\n[x]\n",
         [](IniText& t) { t.setValue("worklog", "showTimes", u"true"_qs); },
         "[worklog] ; the log's switches\nshowTimes=true\n[x]\n"},
        {"a CR LF file gets CR LF lines", "[worklog]\r\nshowTimes=false\r\n",
         [](IniText& t) {
             t.setValue("worklog", "showTimes", u"true"_qs);
             t.setValue("worklog", "recordToFile", u"false"_qs);
         },
         "[worklog]\r\nshowTimes=true\r\nrecordToFile=false\r\n"},
        {"nothing set: not one byte changes", BYTES("[a]\r\nx=\"1\\x\"\n\n\n  \xfe"),
         [](IniText&) {}, BYTES("[a]\r\nx=\"1\\x\"\n\n\n  \xfe")},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        IniText text(c.before);
        c.edit(text);
        EXPECT_EQ(text.bytes().toStdString(), c.after.toStdString());
    }
}

// What QSettings writes reads back the same here, and what is written here
// reads back the same in QSettings: a file of an older bench keeps its
// numbers, and an older bench reads the new file.
TEST(IniText, valuesReadAndWriteAsQSettingsDoes)
{
    // Left bare, several of these would change on the way: outer spaces would be trimmed, a
    // semicolon would start a comment, a comma would make a list and @Variant( would announce a Qt
    // type.
    const QString values[] = {
        u"usb:0403:6001:A50285BI:00"_qs,
        u"FT232R USB UART, rev. B"_qs,
        u"  spaced  "_qs,
        u"a;b \"quoted\" back\\slash"_qs,
        u"@Variant(x)"_qs,
        u"@@"_qs,
        u"tab\there\nnew line"_qs,
        u"中文 设备"_qs,
        u""_qs,
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"qsettings.ini"_qs);
    {
        // The scope ends before the file is read, because QSettings writes its pending changes
        // when it is destroyed.
        QSettings settings(path, QSettings::IniFormat);
        for (size_t i = 0; i < std::size(values); ++i)
            settings.setValue(u"g/k%1"_qs.arg(i), values[i]);
    }
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const IniText fromQt(written.readAll());
    IniText ours;
    for (size_t i = 0; i < std::size(values); ++i) {
        const QByteArray key = "k" + QByteArray::number(qulonglong(i));
        EXPECT_EQ(fromQt.value("g", key), values[i]) << i;
        ours.setValue("g", key, values[i]);
        EXPECT_EQ(ours.value("g", key), values[i]) << i;
    }
    const QString oursPath = dir.filePath(u"ours.ini"_qs);
    QFile file(oursPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ours.bytes());
    file.close();
    QSettings settings(oursPath, QSettings::IniFormat);
    for (size_t i = 0; i < std::size(values); ++i) {
        const QVariant value = settings.value(u"g/k%1"_qs.arg(i));
        // The type is checked beside the text because a missing key gives an invalid QVariant,
        // whose toString is empty too and would pass for the last value.
        EXPECT_EQ(value.typeId(), QMetaType::QString) << i;
        EXPECT_EQ(value.toString(), values[i]) << i;
    }
    // Not strings: a hand-written list, a QSettings type.
    EXPECT_EQ(ork::iniStringValue("a,b"), std::nullopt);
    // The doubled backslashes put \0 into the text as two characters, the way a file holds it, not
    // as a NUL byte.
    EXPECT_EQ(ork::iniStringValue("@Variant(\\0\\0\\0\\x7f)"), std::nullopt);
    EXPECT_EQ(ork::iniStringValue("\"a,b\""), u"a,b"_qs);
    EXPECT_EQ(ork::iniStringValue("x ; comment"), u"x"_qs);
}

} // namespace
