#include "bench/core/crlftext.h"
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
