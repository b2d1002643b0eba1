/*
 * Checks the table file that gives each GBK code its Big5 and UTF-16 codes, and the code that
 * finds, judges and uses that file. The first tests read the table built beside this program and
 * compare its records with glibc's iconv, the opencc command and a list of chosen characters. The
 * fixture's tests then put damaged, missing or odd files into a temporary folder and follow the
 * fault through CodeTableFile and encodeRequestText(). The built table must be there before the
 * tests run, and opencc must be on the PATH.
 */
#include "synthesis/codetablefile.h"

#include "core/demotexts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iconv.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ork::TextEncoding;

// Goes by the running program's own path from /proc, so the working directory doesn't matter. This
// ties the tests to Linux.
QString builtCodeTable()
{
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return QString::fromStdString((folder / "GBKToBig5AndUnicode.dat").string());
}

// A file that can't be opened gives the same empty array as an empty file. The tests that index
// records therefore assert the size first.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One entry of the table, four bytes in the file: the Big5 code, then the UTF-16 unit, each with
// its low byte first.
struct Record {
    quint16 big5;
    quint16 utf16;
};

// The record must lie in the table; the -1 that codeTableRecord() gives for a code outside it must
// not get here. Record 11030 starts at byte 44120, where 58 A6 08 54 reads as 0xA658 and 0x5408.
Record recordAt(const QByteArray& table, qint64 record)
{
    const auto byte = [&](qint64 i) { return quint8(table[4 * record + i]); };
    return {quint16(byte(0) | byte(1) << 8), quint16(byte(2) | byte(3) << 8)};
}

// glibc's converters, with tables of their own.
class Iconv {
public:
    // The object owns the descriptor and closes it, so it must not be copied: the copy would close
    // it a second time. iconv_open() reports failure as -1, which valid() tests for.
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(cd_);
    }
    bool valid() const { return cd_ != iconv_t(-1); }
    // Converts one character and gives nothing if it has no counterpart or if input is left over.
    // `in` is taken by value because iconv() wants a pointer it may write through.
    std::optional<QByteArray> operator()(QByteArray in)
    {
        // Null arguments put the converter back into its initial state, so a failed call leaves
        // nothing behind for the next one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Ample for the single character each caller passes. A longer result would make iconv()
        // fail and come back as nothing.
        char out[16];
        char* inPointer = in.data();
        char* outPointer = out;
        size_t inLeft = size_t(in.size());
        size_t outLeft = sizeof out;
        if (iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft) == size_t(-1) || inLeft != 0)
            return std::nullopt;
        return QByteArray(out, qsizetype(sizeof out - outLeft));
    }

private:
    iconv_t cd_;
};

// High byte first, as UTF-16BE wants it and as GBK and Big5 put their lead byte: 0xBACF becomes BA
// CF.
QByteArray bigEndian(quint16 value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

// Each lead byte from 81 has 191 places, one for each trail from 40 to FE. For BACF that is 57 *
// 191 + 143 = 11030, and for FEFE 125 * 191 + 190 = 24065. The trail 7F keeps its place, number
// 63, though no character has it.
TEST(CodeTableFile, RecordNumbersFollowLeadAndTrail)
{
    EXPECT_EQ(ork::codeTableRecord(0x8140), 0);
    EXPECT_EQ(ork::codeTableRecord(0xBACF), 11030);
    EXPECT_EQ(ork::codeTableRecord(0xFEFE), 24065);
    EXPECT_EQ(ork::codeTableRecord(0x817F), 63);
    // A lead too low and too high, a trail too low and too high, and a single-byte character.
    for (const quint16 outside : {0x8040, 0xFF40, 0x813F, 0x81FF, 0x0041})
        EXPECT_EQ(ork::codeTableRecord(outside), -1) << std::hex << outside;
}

TEST(CodeTableFile, BuiltTableHoldsEveryRecord)
{
    const QByteArray table = readAll(builtCodeTable());
    ASSERT_EQ(table.size(), ork::codeTableFileSize);
    // Record 11030 at four bytes each starts at 44120.
    EXPECT_EQ(table.sliced(44120, 4), QByteArray("\x58\xA6\x08\x54")); // 合: A6 58, U+5408
    EXPECT_EQ(recordAt(table, 0).utf16, 0x4E02);                       // 0x8140
    const Record last = recordAt(table, 24065);                        // 0xFEFE
    const QString lastCharacter = QStringDecoder("GBK").decode(QByteArrayView("\xFE\xFE"));
    EXPECT_EQ(last.utf16, lastCharacter.at(0).unicode());
    // The two halves can name different characters: UTF-16 keeps the simplified 们, while Big5,
    // which lacks it, gets 們.
    const Record men = recordAt(table, ork::codeTableRecord(0xC3C7)); // 们 as 們
    EXPECT_EQ(men.big5, 0xADCC);
    EXPECT_EQ(men.utf16, 0x4EEC);
    EXPECT_EQ(recordAt(table, ork::codeTableRecord(0x817F)).utf16, 0); // no character
    // Records without a character are held to this too. A zero trail byte would be half a code,
    // which goes out as a question mark.
    for (qint64 r = 0; r < ork::codeTableRecordCount; ++r) {
        const quint16 big5 = recordAt(table, r).big5;
        ASSERT_TRUE((big5 >> 8) >= 0x81 && (big5 & 0xFF) != 0) << "record " << r;
    }
}

// What the opencc command makes of `text` with its Taiwan standard
// conversion, which converts whole words.
QString openCcTaiwan(const QString& text)
{
    // Each failure ends in a null string. Callers notice it because the number of lines or
    // characters is then wrong.
    QProcess opencc;
    opencc.start(u"opencc"_qs, {u"-c"_qs, u"s2tw"_qs});
    if (!opencc.waitForStarted())
        return QString();
    opencc.write(text.toUtf8());
    // Tells opencc that its input has ended; without this it would go on waiting and never finish.
    opencc.closeWriteChannel();
    if (!opencc.waitForFinished() || opencc.exitStatus() != QProcess::NormalExit ||
        opencc.exitCode() != 0)
        return QString();
    return QString::fromUtf8(opencc.readAllStandardOutput());
}

// glibc's converters hold tables of their own; the Taiwan forms come from
// the opencc command, one character a line so that no word is converted.
TEST(CodeTableFile, BuiltTableAgreesWithGlibc)
{
    const QByteArray table = readAll(builtCodeTable());
    ASSERT_EQ(table.size(), ork::codeTableFileSize);
    Iconv gbkToUtf16("UTF-16BE", "GBK");
    Iconv utf16ToBig5("BIG5", "UTF-16BE");
    Iconv big5ToUtf16("UTF-16BE", "BIG5");
    ASSERT_TRUE(gbkToUtf16.valid() && utf16ToBig5.valid() && big5ToUtf16.valid());

    // Counts the comparisons, so that the test can't pass because the converters refused nearly
    // everything.
    int utf16Compared = 0;
    QList<qint64> characterRecords;
    QString characters;
    // Both loops stay within the table's range, so codeTableRecord() gives a valid record each
    // time.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const quint16 code = quint16(lead << 8 | trail);
            const qint64 r = ork::codeTableRecord(code);
            const Record record = recordAt(table, r);
            // A record has room for a single UTF-16 unit, so only codes that convert to exactly
            // two bytes are compared.
            if (const auto unit = gbkToUtf16(bigEndian(code)); unit && unit->size() == 2) {
                ++utf16Compared;
                ASSERT_EQ(*unit, bigEndian(record.utf16)) << std::hex << code;
            }
            // Zero marks a code without a character. The record numbers are kept in the same order
            // as the lines sent to opencc, which is how the answers are matched up again.
            if (record.utf16 != 0) {
                characterRecords.append(r);
                characters += QChar(record.utf16) + u'\n';
            }
        }
    }
    EXPECT_GT(utf16Compared, 20000);

    const QStringList taiwanForms = openCcTaiwan(characters).split(u'\n');
    // The last line break leaves an empty piece after it, hence one more. A failed command gives a
    // single empty piece and is caught here.
    ASSERT_EQ(taiwanForms.size(), characterRecords.size() + 1) << "the opencc command failed";
    int big5Compared = 0;
    for (qsizetype i = 0; i < characterRecords.size(); ++i) {
        const Record record = recordAt(table, characterRecords[i]);
        const QString& taiwan = taiwanForms[i];
        const QByteArray taiwanUnit =
            taiwan.size() == 1 ? bigEndian(taiwan[0].unicode()) : QByteArray();
        // The Taiwan form where Big5 has it, else the character itself; Big5
        // has a few characters twice, so the code is compared as it reads back.
        QByteArray expected;
        // A character for which neither form is in Big5 is passed over here. The next test holds
        // some of those to A1 40.
        if (!taiwanUnit.isEmpty() && utf16ToBig5(taiwanUnit))
            expected = taiwanUnit;
        else if (utf16ToBig5(bigEndian(record.utf16)))
            expected = bigEndian(record.utf16);
        else
            continue;
        ++big5Compared;
        ASSERT_EQ(big5ToUtf16(bigEndian(record.big5)), expected)
            << QString(QChar(record.utf16)).toStdString() << " as " << taiwan.toStdString();
    }
    EXPECT_GT(big5Compared, 15000);
}

// Looks a character up by its GBK code. Gives 0, which no record of the built table holds, when
// GBK doesn't write the character in two bytes, as with ASCII.
quint16 storedBig5(const QByteArray& table, QChar character)
{
    const QByteArray gbk = QStringEncoder("GBK").encode(QStringView(&character, 1));
    if (gbk.size() != 2)
        return 0;
    return recordAt(table, ork::codeTableRecord(quint16(quint8(gbk[0]) << 8 | quint8(gbk[1]))))
        .big5;
}

TEST(CodeTableFile, BuiltTableGivesEachCharacterItsTaiwanStandardForm)
{
    const QByteArray table = readAll(builtCodeTable());
    ASSERT_EQ(table.size(), ork::codeTableFileSize);
    // The rows go from characters with a code of their own through simplified forms and variants
    // to those Big5 lacks, which are stored as A1 40, the ideographic space.
    const struct {
        QChar character;
        quint16 big5;
        const char* why;
    } cases[] = {
        {u'合', 0xA658, "its own code"},
        {u'启', 0xB1D2, "啟, not the variant 啓 that Big5 lacks"},
        {u'钩', 0xB95F, "鉤"},
        {u'竖', 0xBDDD, "豎"},
        {u'鳄', 0xC673, "鱷"},
        {u'们', 0xADCC, "們"},
        {u'啓', 0xB1D2, "GBK's own variant goes out as 啟"},
        {u'爲', 0xACB0, "為"},
        {u'僞', 0xB0B0, "偽"},
        {u'牀', 0xA7C9, "床"},
        {u'峯', 0xAE70, "峰"},
        {u'県', 0xBFA4, "a Japanese form goes out as 縣"},
        {u'气', 0xAEF0, "氣, not its own rare code C9 61"},
        {u'机', 0xBEF7, "機, not its own rare code C9 F3"},
        {u'后', 0xABE1, "後, as OpenCC reads it alone"},
        {u'値', 0xADC8, "GBK's glyph variant goes out as 值"},
        {u'奨', 0xBCFA, "獎, a variant of a variant"},
        {u'硷', 0xC650, "鹼, Unihan's traditional form"},
        {QChar(0xF92C), 0xADA6, "the compatibility ideograph at GBK FD 9C as 郎"},
        {u'伱', 0xA741, "你, its semantic variant"},
        {u'亊', 0xA8C6, "事"},
        {u'乹', 0xB0AE, "乾"},
        {u'☉', 0xA1F3, "as code page 950 writes it, ⊙"},
        {u'＂', 0xA1A8, "as code page 950 writes it, ”"},
        {u'酶', 0xA140, "no form in Big5 at all"},
        {u'丂', 0xA140, "no form in Big5 at all"},
        {u'あ', 0xA140, "kana are in the ETEN extension, which code page 950 lacks"},
        {u'Ж', 0xA140, "so is Cyrillic"},
        {u'①', 0xA140, "and so are circled digits"},
        {u'\u3000', 0xA140, "the ideographic space is A1 40 itself"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storedBig5(table, c.character), c.big5)
            << QString(c.character).toStdString() << ": " << c.why;
}

// Same OpenCC data and ICU, same bytes: a change here must be deliberate.
TEST(CodeTableFile, BuiltTableIsTheSameOnEveryBuild)
{
    // The digest covers the whole file, so even one changed record that no other test looks at
    // shows up here.
    const QByteArray table = readAll(builtCodeTable());
    EXPECT_EQ(QCryptographicHash::hash(table, QCryptographicHash::Sha256).toHex(),
              "7a3165cf1b8d6faa7474473ec3a7c09d1349917f1db4eda8d1c50d56f84869cc");
}

TEST(CodeTableFile, DemonstrationTextsHaveEveryCharacterInBig5)
{
    const QByteArray table = readAll(builtCodeTable());
    ASSERT_EQ(table.size(), ork::codeTableFileSize);
    for (const QString* text :
         {&ork::demonstrationText1(), &ork::demonstrationText2(), &ork::promptSoundList()}) {
        for (const QChar character : *text) {
            // ASCII isn't in the table, and the ideographic space has A1 40 as its rightful code,
            // so neither can be told by this comparison.
            if (character.unicode() > 0x7F && character != u'\u3000') {
                EXPECT_NE(storedBig5(table, character), 0xA140) << QString(character).toStdString();
            }
        }
    }
}

// The frame of each demonstration text goes out in Big5 as the Taiwan standard text,
// character for character, except inside the words listed, whose form only
// a conversion of the whole word can know (公里 is 公裡 one character at a
// time).
TEST(CodeTableFile, DemonstrationTextsGoOutInBig5AsTheirTaiwanStandardText)
{
    const QString table = builtCodeTable();
    const struct {
        const char* name;
        const QString& text;
        QStringList wholeWords;
    } cases[] = {
        {"demonstration text 1", ork::demonstrationText1(), {u"公里"_qs}},
        {"demonstration text 2", ork::demonstrationText2(), {u"公里"_qs, u"干旱"_qs, u"防御"_qs}},
        {"prompt sound list", ork::promptSoundList(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What 合成 sends of the whole text: one frame.
        const QString text =
            c.text.first(ork::cutToBudget(c.text, TextEncoding::Big5, 4091).length);
        // opencc sees the running text and converts by words, while the table knows single
        // characters. The lengths must agree, because the comparison below goes by index.
        const QString expected = openCcTaiwan(text);
        ASSERT_EQ(expected.size(), text.size()) << "the opencc command failed";
        // The text was already cut to this same budget, so nothing more may fall away; the size
        // check after decoding confirms it.
        const ork::TableEncoding encoded =
            ork::encodeRequestText(table, text, TextEncoding::Big5, 4091);
        ASSERT_TRUE(encoded.isValid());
        QStringDecoder big5("Big5");
        ASSERT_TRUE(big5.isValid());
        const QString sent = big5.decode(encoded.text);
        ASSERT_EQ(sent.size(), text.size());
        QStringList wordsUsed;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (sent[i] == expected[i])
                continue;
            // Looks for a listed word that covers position i. With 公里 at 10, position 11 is
            // covered because 10 + 2 > 11, but position 12 is not.
            const auto word =
                std::find_if(c.wholeWords.begin(), c.wholeWords.end(), [&](const QString& w) {
                    // The last occurrence starting at or before i is the one that may cover it.
                    const qsizetype at = text.lastIndexOf(w, i);
                    return at >= 0 && at + w.size() > i;
                });
            if (word == c.wholeWords.end()) {
                ADD_FAILURE() << "at " << i << ": " << QString(text[i]).toStdString()
                              << " went out as " << QString(sent[i]).toStdString()
                              << ", Taiwan text has " << QString(expected[i]).toStdString()
                              << " in " << text.mid(qMax(0, int(i) - 4), 9).toStdString();
            } else if (!wordsUsed.contains(*word)) {
                // Noted once however often the word occurs, so that the number can be compared
                // with the list.
                wordsUsed.append(*word);
            }
        }
        // A listed word that excused no difference fails the test and has to leave the list.
        EXPECT_EQ(wordsUsed.size(), c.wholeWords.size()) << "a listed word converts as it is";
        // Caps the exceptions, so that a worse table can't be hidden by listing ever more words.
        EXPECT_LT(c.wholeWords.size(), 5);
    }
}

// Gives each test a temporary folder of its own, removed with everything in it when the test ends.
class CodeTableFiles : public testing::Test {
protected:
    // Replaces a file of that name if there is one. The QFile closes on return, so the bytes are
    // written out before the caller uses the path.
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

// The encodings that need the table.
const TextEncoding tableEncodings[] = {TextEncoding::Big5, TextEncoding::Utf16LittleEndian,
                                       TextEncoding::Utf16BigEndian};

// Big5 and UTF-16 report the table's fault and give no bytes; GB2312 and GBK
// never look at the file.
void expectRefusedWith(const QString& path, ork::CodeTableStatus status, const char* problem = "")
{
    EXPECT_EQ(ork::CodeTableFile(path).status(), status);
    const QString told = ork::CodeTableFile(path).problem();
    EXPECT_TRUE(told.contains(QLatin1StringView(problem))) << told.toStdString();
    for (const TextEncoding encoding : tableEncodings) {
        // The ASCII letter needs no table, but it isn't sent either: the text is refused as a
        // whole.
        const ork::TableEncoding encoded = ork::encodeRequestText(path, u"A合", encoding, 4091);
        EXPECT_FALSE(encoded.isValid());
        EXPECT_EQ(encoded.table, status);
        EXPECT_EQ(encoded.text, QByteArray());
    }
    for (const TextEncoding encoding : {TextEncoding::Gbk, TextEncoding::Gb2312}) {
        const ork::TableEncoding encoded = ork::encodeRequestText(path, u"A合", encoding, 4091);
        EXPECT_TRUE(encoded.isValid());
        EXPECT_EQ(encoded.text, QByteArray("A\xBA\xCF"));
    }
}

TEST_F(CodeTableFiles, MissingFilesAreReportedAndGbkNeedsNone)
{
    // The folder is new and nothing has been written into it.
    expectRefusedWith(folder.filePath(u"GBKToBig5AndUnicode.dat"_qs), ork::CodeTableStatus::Missing,
                      "is missing");
}

// What is there in the table's place is told as what it is, and can't serve.
TEST_F(CodeTableFiles, SomethingElseInTheTablesPlaceIsToldAsWhatItIs)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"directory.dat"_qs));
    const QString fifo = folder.filePath(u"fifo.dat"_qs);
    // Opening a FIFO the ordinary way would wait for a writer, and none comes in this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = folder.filePath(u"device.dat"_qs);
    // Reading /dev/zero never reaches an end, so the kind of file has to be told before its
    // content is read.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_qs, device));
    const QString dangling = folder.filePath(u"dangling.dat"_qs);
    // The link itself exists, which makes this Damaged and not Missing.
    ASSERT_TRUE(QFile::link(folder.filePath(u"gone"_qs), dangling));
    const struct {
        QString path;
        const char* problem;
    } cases[] = {
        {folder.filePath(u"directory.dat"_qs), "is a folder, not a regular file"},
        {fifo, "is a FIFO, not a regular file"},
        {device, "is a character device, not a regular file"},
        {dangling, "is a link that leads nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        expectRefusedWith(c.path, ork::CodeTableStatus::Damaged, c.problem);
    }
}

TEST_F(CodeTableFiles, UnreadableFileIsReportedLikeAMissingOne)
{
    // A complete copy of the built table, so that only the permissions can be the reason for
    // refusing it.
    const QString locked = write(u"locked.dat"_qs, readAll(builtCodeTable()));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    if (::access(QFile::encodeName(locked).constData(), R_OK) == 0) {
        // Permission bits don't stop root: a file whose every read fails does.
        QFile::remove(locked);
        // The start of /proc/self/mem is an address with nothing mapped, so reading there fails
        // even for root.
        ASSERT_TRUE(QFile::link(u"/proc/self/mem"_qs, locked));
    }
    expectRefusedWith(locked, ork::CodeTableStatus::Missing);
}

// Someone swaps the table for a FIFO and back, over and over, while the bench
// reads it: each read finds the table or nothing, and none waits for a
// writer that never comes.
TEST_F(CodeTableFiles, AFifoSwappedInWhileReadingIsRefusedWithoutWaiting)
{
    const QByteArray built = readAll(builtCodeTable());
    const QString path = write(u"GBKToBig5AndUnicode.dat"_qs, built);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray table = name + ".table";
    const QByteArray fifo = name + ".fifo";
    // A second name for the same file, which keeps the table alive while its own name is unlinked.
    ASSERT_EQ(::link(name.constData(), table.constData()), 0);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    std::atomic<bool> done = false;
    // link() won't replace an existing name, so the old one has to be unlinked first. For a moment
    // there is no file at all, which is why "is missing" is an accepted answer below.
    std::thread swapper([&] {
        while (!done) {
            for (const QByteArray& next : {fifo, table}) {
                ::unlink(name.constData());
                if (::link(next.constData(), name.constData()) != 0)
                    ADD_FAILURE() << "can't swap the table";
            }
        }
    });
    int usable = 0, refused = 0;
    // Reads for half a second, to meet the table, the FIFO and the gap between them many times.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
         std::chrono::steady_clock::now() < end;) {
        const ork::CodeTableFile found(path);
        (found.isUsable() ? usable : refused) += 1;
        if (!found.isUsable()) {
            // EXPECT and not ASSERT: returning from here while the thread still runs would end the
            // whole program.
            EXPECT_TRUE(found.problem() == u"is missing"_qs ||
                        found.problem() == u"is a FIFO, not a regular file"_qs)
                << found.problem().toStdString();
        }
    }
    // Must come before join(), which would otherwise wait forever.
    done = true;
    swapper.join();
    // Both counts must have moved, or the swapping never met the reading and the test showed
    // nothing.
    EXPECT_GT(usable, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(CodeTableFiles, FileOfAnyOtherSizeIsDamaged)
{
    const QByteArray built = readAll(builtCodeTable());
    ASSERT_EQ(built.size(), ork::codeTableFileSize);
    // 44120 is where the record of 合 starts, so 44123 keeps three of its four bytes; 96260 is the
    // full size less one record.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"one record", built.first(4)},
        {"cut before the record of 合", built.first(44120)},
        {"cut inside the record of 合", built.first(44123)},
        {"without its last record", built.first(96260)},
        {"one byte short", built.first(96263)},
        {"one byte too many", built + '\0'},
        {"twice over", built + built},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedWith(write(QString::fromLatin1(c.name), c.bytes),
                          ork::CodeTableStatus::Damaged, "is damaged: not 96264 bytes");
    }
}

// The right size, but no GBK table: zeros where a copy failed, the records
// one place off, another file of that size.
TEST_F(CodeTableFiles, TableOfTheRightSizeWithoutTheGbkCharactersIsDamaged)
{
    const QByteArray built = readAll(builtCodeTable());
    ASSERT_EQ(built.size(), ork::codeTableFileSize);
    // A fixed start value gives the same bytes on each run. The shift takes higher bits because
    // the lowest bits of such a generator repeat after a few steps, and the unsigned state wraps
    // around as intended.
    QByteArray noise(ork::codeTableFileSize, '\0');
    quint32 state = 7350;
    for (char& byte : noise)
        byte = char((state = state * 1103515245 + 12345) >> 16);
    // Each of these has exactly the right size, so only a look at the records can refuse it. The
    // shifted table loses its first record and gets four zero bytes at the end to make up for it.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"all zero", QByteArray(ork::codeTableFileSize, '\0')},
        {"one record off", built.sliced(4) + QByteArray(4, '\0')},
        {"noise", noise},
        {"Big5 and UTF-16 halves swapped",
         [&] {
             QByteArray swapped = built;
             for (qsizetype i = 0; i < swapped.size(); i += 4)
                 std::swap_ranges(swapped.begin() + i, swapped.begin() + i + 2,
                                  swapped.begin() + i + 2);
             return swapped;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedWith(write(QString::fromLatin1(c.name), c.bytes),
                          ork::CodeTableStatus::Damaged, "its records are not the GBK");
    }
    // The counterpart: the built table passes the same check under another name, so the refusals
    // above come from the content.
    EXPECT_TRUE(ork::CodeTableFile(write(u"built"_qs, built)).isUsable());
}

TEST_F(CodeTableFiles, RecordsWithoutACodeGoOutAsQuestionMarks)
{
    QByteArray damaged = readAll(builtCodeTable());
    ASSERT_EQ(damaged.size(), ork::codeTableFileSize);
    damaged.replace(44120, 4, QByteArray(4, '\0'));   // 合: both halves zero
    // The low byte comes first in the file, so this clears the trail byte and leaves the lead. The
    // UTF-16 half of 成 stays whole, which is why only Big5 loses both characters.
    damaged[ork::codeTableRecord(0xB3C9) * 4] = '\0'; // 成: Big5 C2 00 -> half a code
    const struct {
        const char* name;
        QByteArray table;
        TextEncoding encoding;
        QByteArray bytes;
    } cases[] = {
        {"damaged records, Big5", damaged, TextEncoding::Big5, QByteArray("A??")},
        {"damaged record, UTF-16 LE", damaged, TextEncoding::Utf16LittleEndian,
         QByteArray("A\0?\0\x10\x62", 6)},
        {"damaged record, UTF-16 BE", damaged, TextEncoding::Utf16BigEndian,
         QByteArray("\0A\0?\x62\x10", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ork::TableEncoding encoded =
            ork::encodeRequestText(write(u"table.dat"_qs, c.table), u"A合成", c.encoding, 4091);
        // Two bad records don't make the whole table unusable; just the characters that need them
        // are lost.
        EXPECT_TRUE(encoded.isValid());
        EXPECT_EQ(encoded.text.toHex(' '), c.bytes.toHex(' '));
    }
    // A shorter "?" does not stretch the budget: the characters kept are the
    // ones the cut counted.
    const QByteArray zeros(ork::codeTableFileSize, '\0');
    // Hands the bytes over directly, as CodeTableFile refuses a file of zeros.
    ork::CodeTableBytes zeroTable(zeros);
    // Two characters of two bytes fill the budget of four. They go out as two question marks,
    // although four bytes would have room for the third.
    EXPECT_EQ(ork::cutToBudget(u"合合合", TextEncoding::Big5, 4).length, 2);
    EXPECT_EQ(ork::encodeText(u"合合合", TextEncoding::Big5, 4, &zeroTable), QByteArray("??"));
}

// Where the table is found, for the layouts a bench runs from: the build tree
// (beside the program), an install with a data folder, a broken install.
TEST_F(CodeTableFiles, FoundBesideTheProgramThenInTheInstallsDataFolder)
{
    // Beside is the program's own folder, bin; DataFolder is share beside it. The last one puts a
    // folder where the file should be.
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
        {"a folder by the table's name is the table found, and told as what it is",
         {Place::FolderNamedLikeTheTable, Place::DataFolder},
         "bin/GBKToBig5AndUnicode.dat"},
        {"nowhere", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        QTemporaryDir prefix;
        const QDir root(prefix.path());
        ASSERT_TRUE(root.mkpath(u"bin"_qs));
        for (const Place place : c.places) {
            // The folder takes the name itself, so there is no file to create.
            if (place == Place::FolderNamedLikeTheTable) {
                ASSERT_TRUE(root.mkpath(u"bin/GBKToBig5AndUnicode.dat"_qs));
                continue;
            }
            const QString tableFolder =
                place == Place::Beside ? u"bin"_qs : u"share/ork7350-bench"_qs;
            ASSERT_TRUE(root.mkpath(tableFolder));
            // An empty file will do: findCodeTable() goes by place here, and judging the content
            // is left to CodeTableFile.
            QFile table(root.filePath(tableFolder + u"/GBKToBig5AndUnicode.dat"_qs));
            ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        }
        const QString expected = *c.found ? root.filePath(QString::fromUtf8(c.found)) : QString();
        // Only the program's folder is passed in, so the data folder has to be found from there.
        EXPECT_EQ(ork::findCodeTable(root.filePath(u"bin"_qs)), expected);
    }
}

} // namespace
