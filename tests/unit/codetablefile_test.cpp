/*
 * Checks the GBK code table and the code that finds and reads it. The built table is compared
 * record by record with known values and with glibc's converters, which serve as an independent
 * source. Further tests write missing, locked, cut-off and empty tables into a temporary folder
 * and check what opening and encoding make of them. The last lays out install trees and checks
 * which table is found.
 */
#include "synthesis/codetablefile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <iconv.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using ork::TextEncoding;

// Resolves the running program's own path, so the table is found whatever the working directory.
QString builtCodeTable()
{
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return QString::fromStdString((folder / "GBKToBig5AndUnicode.dat").string());
}

// A file that can't be opened reads as empty; the size assertions then stop a test before
// recordAt() indexes into nothing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Record {
    quint16 big5;
    quint16 utf16;
};

// A record is four bytes, the Big5 code and then the UTF-16 unit, each with its low byte first.
// Record 11030 starts at 44120 with 58 A6 08 54, giving 0xA658 and 0x5408. The record must lie
// inside the table.
Record recordAt(const QByteArray& table, qint64 record)
{
    const auto byte = [&](qint64 i) { return quint8(table[4 * record + i]); };
    return {quint16(byte(0) | byte(1) << 8), quint16(byte(2) | byte(3) << 8)};
}

// glibc's converters, with tables of their own.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(cd_);
    }
    // iconv_open returns -1 for a pair of encodings it doesn't know, so callers check this before
    // converting.
    bool valid() const { return cd_ != iconv_t(-1); }
    std::optional<QByteArray> operator()(QByteArray in)
    {
        // Puts the converter back in its initial state, so a conversion that failed can't affect
        // the next.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[16];
        char* inPointer = in.data();
        char* outPointer = out;
        size_t inLeft = size_t(in.size());
        size_t outLeft = sizeof out;
        // Invalid or incomplete input, or output beyond 16 bytes, gives no value. The callers
        // convert one character at a time, which fits easily.
        if (iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft) == size_t(-1) || inLeft != 0)
            return std::nullopt;
        return QByteArray(out, qsizetype(sizeof out - outLeft));
    }

private:
    iconv_t cd_;
};

// GBK and Big5 put the lead byte first and UTF-16BE the high byte, so one helper serves the three:
// 0xBACF becomes BA CF.
QByteArray bigEndian(quint16 value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

TEST(CodeTableFile, RecordNumbersFollowLeadAndTrail)
{
    EXPECT_EQ(ork::codeTableRecord(0x8140), 0);
    // Each lead byte has 191 trails, 0x40 to 0xFE: (0xBA - 0x81) * 191 + (0xCF - 0x40) = 10887 +
    // 143 = 11030.
    EXPECT_EQ(ork::codeTableRecord(0xBACF), 11030);
    EXPECT_EQ(ork::codeTableRecord(0xFEFE), 24065);
    // Trail 0x7F keeps its place in the numbering although it has no character; leaving it out
    // would shift the records after it.
    EXPECT_EQ(ork::codeTableRecord(0x817F), 63);
    // In turn: a lead too low, a lead too high, a trail too low, a trail too high, and a plain
    // ASCII code.
    for (const quint16 outside : {0x8040, 0xFF40, 0x813F, 0x81FF, 0x0041})
        EXPECT_EQ(ork::codeTableRecord(outside), -1) << std::hex << outside;
}

TEST(CodeTableFile, BuiltTableHoldsEveryRecord)
{
    const QByteArray table = readAll(builtCodeTable());
    ASSERT_EQ(table.size(), ork::codeTableFileSize);
    EXPECT_EQ(table.sliced(44120, 4), QByteArray("\x58\xA6\x08\x54")); // 合: A6 58, U+5408
    EXPECT_EQ(recordAt(table, 0).utf16, 0x4E02);                       // 0x8140
    const Record last = recordAt(table, 24065);                        // 0xFEFE
    const QString lastCharacter = QStringDecoder("GBK").decode(QByteArrayView("\xFE\xFE"));
    EXPECT_EQ(last.utf16, lastCharacter.at(0).unicode());
    const Record men = recordAt(table, ork::codeTableRecord(0xC3C7)); // 们 as 們
    // Big5 has no 们, so this half holds the traditional form 們, while the UTF-16 half keeps the
    // simplified character.
    EXPECT_EQ(men.big5, 0xADCC);
    EXPECT_EQ(men.utf16, 0x4EEC);
    EXPECT_EQ(recordAt(table, ork::codeTableRecord(0x817F)).utf16, 0); // no character
    // Records without a character are included: their Big5 half must still hold a lead of at least
    // 0x81 and a trail other than zero.
    for (qint64 r = 0; r < ork::codeTableRecordCount; ++r) {
        const quint16 big5 = recordAt(table, r).big5;
        ASSERT_TRUE((big5 >> 8) >= 0x81 && (big5 & 0xFF) != 0) << "record " << r;
    }
}

TEST(CodeTableFile, BuiltTableAgreesWithGlibc)
{
    const QByteArray table = readAll(builtCodeTable());
    ASSERT_EQ(table.size(), ork::codeTableFileSize);
    Iconv gbkToUtf16("UTF-16BE", "GBK");
    Iconv utf16ToBig5("BIG5", "UTF-16BE");
    Iconv big5ToUtf16("UTF-16BE", "BIG5");
    ASSERT_TRUE(gbkToUtf16.valid() && utf16ToBig5.valid() && big5ToUtf16.valid());

    int utf16Compared = 0;
    int big5Compared = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const quint16 code = quint16(lead << 8 | trail);
            const Record record = recordAt(table, ork::codeTableRecord(code));
            // Codes glibc can't convert are passed over, as are those that become a surrogate
            // pair, whose 4 bytes can't fit the record's single unit.
            if (const auto unit = gbkToUtf16(bigEndian(code)); unit && unit->size() == 2) {
                ++utf16Compared;
                ASSERT_EQ(*unit, bigEndian(record.utf16)) << std::hex << code;
            }
            // Characters Big5 lacks are left out because their record holds a substitute. 们 is
            // stored as 們, which would read back as U+5011 and not as U+4EEC.
            if (record.utf16 == 0 || !utf16ToBig5(bigEndian(record.utf16)))
                continue;
            // Big5 has a few characters twice; either code must read back as the character.
            ++big5Compared;
            ASSERT_EQ(big5ToUtf16(bigEndian(record.big5)), bigEndian(record.utf16))
                << std::hex << code;
        }
    }
    // Floors on the work done, out of 126 * 191 = 24066 codes: without them the test would pass
    // even if the converters rejected nearly everything.
    EXPECT_GT(utf16Compared, 20000);
    EXPECT_GT(big5Compared, 13000);
}

class CodeTableFiles : public testing::Test {
protected:
    // The file is closed when this returns, so the bytes are written out before a caller opens the
    // path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(CodeTableFiles, UnusableFilesAreReportedAndGbkNeedsNone)
{
    const QString missing = folder.filePath(u"GBKToBig5AndUnicode.dat"_qs);
    EXPECT_FALSE(ork::CodeTableFile(missing).isOpen());
    // These encodings need the table for 合, so without it the whole text fails; the A isn't
    // returned alone. The GBK and GB2312 calls below succeed without a table.
    for (const TextEncoding encoding :
         {TextEncoding::Big5, TextEncoding::Utf16LittleEndian, TextEncoding::Utf16BigEndian})
        EXPECT_EQ(ork::encodeWithCodeTable(missing, u"A合", encoding, 4091), std::nullopt);
    EXPECT_EQ(ork::encodeWithCodeTable(missing, u"A合", TextEncoding::Gbk, 4091),
              QByteArray("A\xBA\xCF"));
    EXPECT_EQ(ork::encodeWithCodeTable(missing, u"A合", TextEncoding::Gb2312, 4091),
              QByteArray("A\xBA\xCF"));

    // A directory is a case of its own because the system lets one be opened for reading; it's
    // reading from it that fails.
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"directory.dat"_qs));
    EXPECT_FALSE(ork::CodeTableFile(folder.filePath(u"directory.dat"_qs)).isOpen());
    EXPECT_EQ(ork::encodeWithCodeTable(folder.filePath(u"directory.dat"_qs), u"A合",
                                       TextEncoding::Big5, 4091),
              std::nullopt);
}

TEST_F(CodeTableFiles, UnreadableFileIsReportedLikeAMissingOne)
{
    const QString locked = write(u"locked.dat"_qs, readAll(builtCodeTable()));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    if (::access(QFile::encodeName(locked).constData(), R_OK) == 0) {
        // Permission bits don't stop root: a file whose every read fails does.
        QFile::remove(locked);
        // The link can be opened, but nothing is mapped at address 0, so a read from the start
        // fails. The locked file has to be removed first, as link() doesn't replace an existing
        // one.
        ASSERT_TRUE(QFile::link(u"/proc/self/mem"_qs, locked));
    }
    EXPECT_FALSE(ork::CodeTableFile(locked).isOpen());
    EXPECT_EQ(ork::encodeWithCodeTable(locked, u"A合", TextEncoding::Big5, 4091), std::nullopt);
}

TEST_F(CodeTableFiles, BytesBeyondAShortFileReadAsZero)
{
    // Ends in the middle of the record of 合 (offset 44120).
    const QString shortTable = write(u"short.dat"_qs, readAll(builtCodeTable()).first(44123));
    ork::CodeTableFile table(shortTable);
    ASSERT_TRUE(table.isOpen());
    EXPECT_EQ(table.bytesAt(44120), (std::array<quint8, 2>{0x58, 0xA6}));
    EXPECT_EQ(table.bytesAt(44122), (std::array<quint8, 2>{0x08, 0x00}));
    // Offset 96260 is 4 * 24065, the last record, wholly beyond the end.
    EXPECT_EQ(table.bytesAt(96260), (std::array<quint8, 2>{0x00, 0x00}));
    // 合 keeps its low byte 08, and 们, record 12741 at offset 50964, reads as zeros. The explicit
    // length is needed because the expected bytes contain zeros, which would end the literal
    // early.
    EXPECT_EQ(ork::encodeWithCodeTable(shortTable, u"合们", TextEncoding::Utf16LittleEndian, 4091),
              QByteArray("\x08\x00\x00\x00", 4));
    // An empty table still counts as usable: A comes out right without a record, and 合 becomes
    // zero.
    EXPECT_EQ(ork::encodeWithCodeTable(write(u"empty.dat"_qs, {}), u"A合",
                                       TextEncoding::Utf16BigEndian, 4091),
              QByteArray("\x00\x41\x00\x00", 4));
}

// Where the table is found, for the layouts a bench runs from: the build tree
// (beside the program), an install with a data folder, a broken install.
TEST_F(CodeTableFiles, FoundBesideTheProgramThenInTheInstallsDataFolder)
{
    enum class Place { Beside, DataFolder, FolderNamedLikeTheTable };
    struct Case {
        const char* layout;
        std::vector<Place> places;
        const char* found; // relative to the prefix, or empty
    };
    const Case cases[] = {
        {"build tree", {Place::Beside}, "bin/GBKToBig5AndUnicode.dat"},
        {"installed", {Place::DataFolder}, "share/ork7350-bench/GBKToBig5AndUnicode.dat"},
        {"both: its own folder wins",
         {Place::Beside, Place::DataFolder},
         "bin/GBKToBig5AndUnicode.dat"},
        {"a folder by the table's name is skipped",
         {Place::FolderNamedLikeTheTable, Place::DataFolder},
         "share/ork7350-bench/GBKToBig5AndUnicode.dat"},
        {"nowhere", {}, ""},
        {"only a folder by the table's name", {Place::FolderNamedLikeTheTable}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // A new prefix for each case, so a table left by one layout can't be found in the next.
        QTemporaryDir prefix;
        const QDir root(prefix.path());
        ASSERT_TRUE(root.mkpath(u"bin"_qs));
        for (const Place place : c.places) {
            if (place == Place::FolderNamedLikeTheTable) {
                // Puts a directory at the very path where the table would be, so a search that
                // asks only whether the path exists would stop here.
                ASSERT_TRUE(root.mkpath(u"bin/GBKToBig5AndUnicode.dat"_qs));
                continue;
            }
            const QString folder = place == Place::Beside ? u"bin"_qs : u"share/ork7350-bench"_qs;
            ASSERT_TRUE(root.mkpath(folder));
            QFile table(root.filePath(folder + u"/GBKToBig5AndUnicode.dat"_qs));
            // Opening for writing creates an empty file, which is enough, since these cases check
            // where the table is found and not what it holds.
            ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        }
        // An empty result is expected when no layout place holds a real file.
        const QString expected = *c.found ? root.filePath(QString::fromUtf8(c.found)) : QString();
        EXPECT_EQ(ork::findCodeTable(root.filePath(u"bin"_qs)), expected);
    }
}

} // namespace
