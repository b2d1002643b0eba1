#include "core/crlftext.h"
#include "ctl/localetext.h"
#include "synthesis/frametexts.h"

#include <gtest/gtest.h>

namespace {

using namespace ork::ctl;

// A text read in pieces of `pieceSize` characters gives the frames of the whole text.
QStringList cutAsItComes(const QString& text, qsizetype pieceSize, int budget)
{
    FrameTextStream stream(ork::TextEncoding::Gbk, budget);
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += pieceSize) {
        stream.append(QStringView(text).mid(at, pieceSize));
        while (std::optional<QString> piece = stream.takePiece())
            pieces << *piece;
        // Never much more than a frame's worth waits.
        EXPECT_LE(stream.heldCharacters(), 2 * budget + 64 + pieceSize);
    }
    stream.end();
    while (std::optional<QString> piece = stream.takePiece())
        pieces << *piece;
    EXPECT_TRUE(stream.finished());
    return pieces;
}

TEST(FrameTextStream, CutsAsTheCoreCutsTheWholeText)
{
    QString sentences;
    for (int i = 0; i < 300; ++i)
        sentences += QStringLiteral("第%1句[v%2]话。").arg(i).arg(i % 10) +
                     QStringView(u"\n\r\n！").mid(i % 3, 1).toString();
    const QString unbroken = u"合"_qs.repeated(3000);
    const QString lineBreaks = u"一\r\n二\n三\r\n"_qs.repeated(500);
    for (const QString& text : {sentences, unbroken, lineBreaks}) {
        const QStringList whole =
            ork::splitIntoFrameTexts(ork::toCrLf(ork::fromCrLf(text)), ork::TextEncoding::Gbk, 100);
        // Pieces of 1 split every CR LF; 7 and 4096 split tags and characters anywhere.
        for (const qsizetype pieceSize : {1, 7, 4096})
            EXPECT_EQ(cutAsItComes(text, pieceSize, 100), whole) << pieceSize;
    }
}

TEST(TextDecoder, FindsTheFirstBadByteAcrossPieces)
{
    struct Case {
        const char* encoding;
        QByteArray bytes;
        qint64 offset; // -1: all good
        QString text;
    };
    const Case cases[] = {
        {"UTF-8", u"合成ab"_qs.toUtf8(), -1, u"合成ab"_qs},
        {"UTF-8", QByteArray("abc\xe5\x90"), 3, {}},         // cut short at the end
        {"UTF-8", QByteArray("ab\xe5\x90\x88\xff"), 5, {}},  // after a whole character
        {"GB18030", QByteArray::fromHex("BACF8130"), 2, {}}, // a four-byte form cut short
        {"GBK", QByteArray::fromHex("BACFB3C9"), -1, u"合成"_qs},
        {"UTF-16BE", QByteArray::fromHex("5408D800"), 2, {}}, // a lone surrogate
        // A byte-order mark is no text to speak, wherever it is.
        {"UTF-8", QByteArray("ab\xef\xbb\xbf"), 2, {}},
        {"GB18030", QByteArray::fromHex("BACF84319533"), 2, {}},
        {"UTF-16LE", QByteArray::fromHex("0854FFFE"), 2, {}},
    };
    for (const Case& c : cases) {
        // One byte at a time: a character always straddles two pieces.
        TextDecoder decoder(c.encoding);
        QString text;
        bool good = true;
        for (qsizetype i = 0; i < c.bytes.size() && good; ++i)
            good = decoder.decode(QByteArrayView(c.bytes).sliced(i, 1), false, text);
        if (good)
            good = decoder.decode({}, true, text);
        EXPECT_EQ(good ? -1 : decoder.errorOffset(), c.offset) << c.encoding;
        if (good) {
            EXPECT_EQ(text, c.text) << c.encoding;
        }
    }
}

TEST(ByteOrderMark, ChoosesTheEncodingUnlessTheUserDid)
{
    struct Case {
        QByteArray head;
        bool atEnd;
        QByteArray encoding;
        bool chosen;
        ByteOrderMark::Status status;
        QByteArray reads;
        int skipped;
    };
    using Status = ByteOrderMark::Status;
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "ab",
         false, "UTF-8", false, Status::Known, "UTF-8", 3},
        {"\xEF\xBB\xBF", true, "UTF-8", true, Status::Known, "UTF-8", 3},
        {"\xFF\xFE\x08T", false, "UTF-8", false, Status::Known, "UTF-16LE", 2},
        {"\xFE\xFFT\x08", false, "UTF-8", false, Status::Known, "UTF-16BE", 2},
        {"\xFF\xFE\x08T", false, "UTF-16LE", true, Status::Known, "UTF-16LE", 2},
        // The user's encoding wins over a mark of another.
        {"\xFF\xFE\x08T", false, "GBK", true, Status::Known, "GBK", 0},
        {"\xEF\xBB\xBF", false, "GB18030", true, Status::Known, "GB18030", 0},
        {"ab", false, "UTF-8", false, Status::Known, "UTF-8", 0},
        // A start that may still become a mark waits for more, unless it is all.
        {"\xEF\xBB", false, "UTF-8", false, Status::NeedMore, {}, 0},
        {"\xFF", false, "UTF-8", false, Status::NeedMore, {}, 0},
        {"", false, "UTF-8", false, Status::NeedMore, {}, 0},
        {"\xEF\xBB", true, "UTF-8", false, Status::Known, "UTF-8", 0},
    };
    for (const Case& c : cases) {
        const ByteOrderMark mark = byteOrderMark(c.head, c.atEnd, c.encoding, c.chosen);
        EXPECT_EQ(mark.status, c.status) << c.head.toHex().constData();
        if (c.status == Status::Known) {
            EXPECT_EQ(mark.encoding, c.reads) << c.head.toHex().constData();
            EXPECT_EQ(mark.length, c.skipped) << c.head.toHex().constData();
        }
    }
}

TEST(FrameTextStream, APauseSendsWhatCameAndABadByteKeepsBackItsFrame)
{
    FrameTextStream stream(ork::TextEncoding::Gbk, 100);
    stream.append(u"一句。\n半句"_qs);
    EXPECT_EQ(stream.takePiece(), std::nullopt); // far from a frame's worth
    stream.releaseToLineEnd();
    EXPECT_EQ(stream.takePiece(), u"一句。\r\n"_qs);
    EXPECT_EQ(stream.takePiece(), std::nullopt);
    stream.releaseAll();
    EXPECT_EQ(stream.takePiece(), u"半句"_qs);

    // Before a bad byte: every frame but the one it would have continued.
    const QString text = u"合"_qs.repeated(120);
    FrameTextStream bad(ork::TextEncoding::Gbk, 100);
    bad.append(text);
    bad.endAtBadByte();
    EXPECT_EQ(bad.takePiece(), u"合"_qs.repeated(50));
    EXPECT_EQ(bad.takePiece(), u"合"_qs.repeated(50));
    EXPECT_EQ(bad.takePiece(), std::nullopt);
    // What a pause released before the bad byte came still goes.
    FrameTextStream released(ork::TextEncoding::Gbk, 100);
    released.append(u"一句。\n半"_qs);
    released.releaseToLineEnd();
    released.endAtBadByte();
    EXPECT_EQ(released.takePiece(), u"一句。\r\n"_qs);
    EXPECT_EQ(released.takePiece(), std::nullopt);
}

TEST(LocaleText, ArgumentsAndOutputFollowTheLocale)
{
    EXPECT_EQ(localeEncoding("ANSI_X3.4-1968"), "UTF-8");
    char gb18030[] = "\xba\xcf\xb3\xc9";
    char program[] = "ork7350ctl";
    char* arguments[] = {program, gb18030};
    QString error;
    EXPECT_EQ(decodeArguments(2, arguments, "GB18030", error),
              QStringList({u"ork7350ctl"_qs, u"合成"_qs}));
    EXPECT_EQ(decodeArguments(2, arguments, "UTF-8", error), std::nullopt);
    EXPECT_TRUE(error.contains(u"argument 1")) << error.toStdString();
    EXPECT_EQ(encodeForOutput(u"合成 ok"_qs, "GB18030"), QByteArray("\xba\xcf\xb3\xc9 ok"));
    EXPECT_EQ(encodeForOutput(u"合✓"_qs, "GBK"), QByteArray("\xba\xcf?"));
}

} // namespace
