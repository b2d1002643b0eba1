/*
 * Puts CompactText and ReferenceText through the same edits and demands the same text, lengths,
 * lines and points from both. The random test draws its edits from a seeded generator, applies
 * each to both objects and compares them after every step. A table then pins single replacements
 * to results written by hand, and further tests cover the empty text, lines that grow, and the
 * bytes of storage used. The two objects must get the same calls in the same order, since a
 * comparison says nothing once one of them has missed an edit.
 */
#include "bench/core/compacttext.h"

#include <QString>

#include "support/textreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>

using namespace ork;
using namespace Qt::StringLiterals;

namespace {

// The whole text is compared first, so a later mismatch means that the characters agree and only a
// count or the end point is wrong. Messages give sizes instead of the text, which can run to
// hundreds of thousands of characters.
testing::AssertionResult sameText(const CompactText& text, const ReferenceText& reference)
{
    if (text.text() != reference.text())
        return testing::AssertionFailure() << "text() differs: " << text.length() << " vs "
                                           << reference.text().size() << " characters";
    if (text.length() != reference.text().size())
        return testing::AssertionFailure()
               << "length() " << text.length() << " instead of " << reference.text().size();
    if (text.lineCount() != reference.lineCount())
        return testing::AssertionFailure()
               << "lineCount() " << text.lineCount() << " instead of " << reference.lineCount();
    if (text.end() != reference.point(reference.text().size()))
        return testing::AssertionFailure() << "end() differs";
    return testing::AssertionSuccess();
}

// A line the reference doesn't have counts as the same. Callers can therefore pass neighbours such
// as from.line - 1 without checking them: -1 passes at once.
testing::AssertionResult sameLine(const CompactText& text, const ReferenceText& reference,
                                  qsizetype line)
{
    if (line < 0 || line >= reference.lineCount())
        return testing::AssertionSuccess();
    if (text.line(line) != reference.line(line) ||
        text.lineLength(line) != reference.lineLength(line))
        return testing::AssertionFailure() << "line " << line << " differs";
    return testing::AssertionSuccess();
}

// Writes a point as "{2, 1}", so that one EXPECT_EQ both compares two points and prints them
// readably.
std::string shown(TextPoint point)
{
    return "{" + std::to_string(point.line) + ", " + std::to_string(point.column) + "}";
}

// Edits of every size at random places, with the characters a log and a
// pasted text bring: Latin-1, Chinese, lone surrogates, U+0000, '\r'.
class RandomEdits {
public:
    // A fixed seed repeats the same edits on each run with the same standard library, so a failing
    // step number can be reached again.
    explicit RandomEdits(unsigned seed) : random_(seed) {}

    // Both ends are included, and low must not exceed high.
    qsizetype between(qsizetype low, qsizetype high)
    {
        return std::uniform_int_distribution<qsizetype>(low, high)(random_);
    }

    QString text()
    {
        // Half the strings are short, with a break about every 12 characters; a quarter are 5 to
        // 60 whole lines; 18 in 100 are medium ones with few breaks. Four in 100 are one very long
        // line, and the last three are empty, which makes a replacement a plain removal.
        const qsizetype kind = between(0, 99);
        // Decided once for the whole string and before characters() runs, because character()
        // reads it. Seven strings in ten thus stay entirely within Latin-1.
        wide_ = between(0, 9) < 3;
        if (kind < 50)
            return characters(between(0, 30), 12);
        if (kind < 75) {
            QString lines;
            for (qsizetype n = between(5, 60); n > 0; --n)
                lines += characters(between(0, 80), 0) + u'\n';
            return lines;
        }
        if (kind < 93)
            return characters(between(100, 3000), 400);
        if (kind < 97)
            return characters(between(33 * 1024, 48 * 1024), 0);
        return {};
    }

    // Most points lie in the text, the place after a line's last character included. The other 12
    // in 100 miss it on purpose: beyond a line, beyond the last line, or before the start.
    TextPoint point(const ReferenceText& reference)
    {
        const qsizetype kind = between(0, 99);
        const qsizetype line = between(0, reference.lineCount() - 1);
        if (kind < 88)
            return {line, between(0, reference.lineLength(line))};
        if (kind < 92) // past the end of a line
            return {line, reference.lineLength(line) + between(1, 50)};
        if (kind < 96) // past the last line
            return {reference.lineCount() + between(0, 2), between(0, 50)};
        // The line may still come out as 0 here, but the column is below zero each time.
        return {-between(0, 2), -between(1, 5)};
    }

private:
    // `lineBreakEvery` is the mean distance between line breaks, 0 for none.
    QString characters(qsizetype count, qsizetype lineBreakEvery)
    {
        QString text;
        text.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            // With 12 this holds for one draw in twelve. With 0 the test stops before drawing.
            if (lineBreakEvery > 0 && between(1, lineBreakEvery) == 1)
                text += u'\n';
            else
                text += character();
        }
        return text;
    }

    QChar character()
    {
        const qsizetype kind = between(0, 99);
        // A string that isn't wide takes ASCII for 85 draws in 100 and 0x80 to 0xFF for the rest.
        // In a wide string only draws below 70 get here, so they all give ASCII; Chinese and the
        // rare characters share the other 30.
        if (kind < 70 || !wide_)
            return kind < 85 ? QChar(char16_t(between(0x20, 0x7e)))
                             : QChar(char16_t(between(0x80, 0xff)));
        if (kind < 90)
            return QChar(char16_t(between(0x4e00, 0x9fa5)));
        // Values at the edges: U+0100 is the first that doesn't fit in one byte, and the four
        // surrogates are the ends of the high and low ranges.
        const char16_t rare[] = {0x0000, 0x000d, 0x0100, 0xd800, 0xdbff,
                                 0xdc00, 0xdfff, 0xfffd, 0xffff};
        return QChar(rare[between(0, std::size(rare) - 1)]);
    }

    std::mt19937 random_;
    bool wide_ = false;
};

} // namespace

// Per thousand draws, 2 clear, 358 append and the rest replace a range, as long as the text is
// below 600'000 characters.
TEST(CompactText, FollowsAPlainStringThroughRandomEdits)
{
    RandomEdits random(7350);
    CompactText text;
    ReferenceText reference;
    qsizetype largest = 0;
    for (int step = 0; step < 2500; ++step) {
        const qsizetype kind = random.between(0, 999);
        std::string what;
        // Only a replacement sets these four. After a clear or an append, `after` and `expected`
        // keep their initial values and their comparison has nothing to tell.
        TextPoint from;
        TextPoint to;
        TextPoint after;
        TextPoint expected;
        if (kind < 2) {
            what = "clear";
            text.clear();
            reference.clear();
        } else if (kind < 360 && reference.text().size() < 600'000) {
            const QString appended = random.text();
            what = "append " + std::to_string(appended.size());
            text.append(appended);
            reference.append(appended);
        } else {
            from = random.point(reference);
            const qsizetype start = reference.offset(from);
            // Turns a distance in characters into a point. The clamp is needed because start -
            // 3000 or start + 250'000 can run off either end of the text.
            const auto pointAt = [&](qsizetype offset) {
                return reference.point(std::clamp(offset, qsizetype(0), reference.text().size()));
            };
            QString inserted = random.text();
            // From 600'000 characters on, each draw except a clear ends up here, which keeps the
            // text from growing without limit. Below that only the draws 360 to 364 do.
            if (kind < 365 || reference.text().size() >= 600'000) {
                what = "cut across many chunks";
                to = pointAt(start + random.between(30'000, 250'000));
            } else if (kind < 550) {
                what = "typing";
                // An empty range, so nothing is removed and up to three characters go in.
                to = from;
                inserted = inserted.left(random.between(1, 3));
            } else if (kind < 990) {
                what = "replace nearby";
                to = pointAt(start + random.between(-3000, 3000));
            } else {
                what = "replace anywhere";
                to = random.point(reference);
            }
            // Odd draws pass the points the other way round, as replace() must accept either
            // order. After the swap `from` can be the later point.
            if (kind % 2)
                std::swap(from, to);
            what += " " + shown(from) + "-" + shown(to) + " by " + std::to_string(inserted.size());
            after = text.replace(from, to, inserted);
            expected = reference.replace(from, to, inserted);
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        ASSERT_TRUE(sameText(text, reference));
        ASSERT_EQ(shown(after), shown(expected));
        // The lines around the edit are the likeliest to go wrong; the random one looks for damage
        // further away. Some of these numbers can lie outside the text, which sameLine() lets
        // pass.
        for (qsizetype line : {from.line - 1, from.line, after.line, after.line + 1,
                               random.between(0, reference.lineCount() - 1)})
            ASSERT_TRUE(sameLine(text, reference, line));
        // Reading a range and clamping a point are sampled at every tenth step, with p and q in
        // either order and possibly outside the text.
        if (step % 10 == 0) {
            const TextPoint p = random.point(reference);
            const TextPoint q = random.point(reference);
            ASSERT_EQ(text.text(p, q), reference.text(p, q)) << shown(p) << "-" << shown(q);
            ASSERT_EQ(shown(text.clamped(p)), shown(reference.clamped(p)));
        }
        largest = std::max(largest, reference.text().size());
    }
    // Enough text that the edits crossed many chunks.
    EXPECT_GT(largest, 400'000);
    // Each step looked at five lines at most, so the final text is compared line by line.
    for (qsizetype line = 0; line < reference.lineCount(); ++line)
        ASSERT_TRUE(sameLine(text, reference, line));
}

namespace {

struct ReplaceRow {
    const char* why;
    QString before;
    TextPoint from;
    TextPoint to;
    QString inserted;
    QString after;
    // What replace() must return, the point just after the inserted text: "1\n2\n3" put in at {0,
    // 1} ends at {2, 1}.
    TextPoint point;
};

} // namespace

TEST(CompactText, ReplacesBetweenAnyTwoPoints)
{
    // Points outside the text move to the nearest place in it. In "ab\ncd" the column of {0, 9}
    // falls back to {0, 2}, so "!" lands before the line break; {5, 0} becomes the end, {1, 2};
    // negative points become {0, 0}. The row with U+0000 gives QStringView a length, since it
    // would otherwise stop at that character, and its literal is split before the b, which would
    // be read as one more hex digit of \xdc00.
    const ReplaceRow table[] = {
        {"insert in a line", u"abc"_s, {0, 1}, {0, 1}, u"XY"_s, u"aXYbc"_s, {0, 3}},
        {"points in either order", u"abcdef"_s, {0, 4}, {0, 1}, u"-"_s, u"a-ef"_s, {0, 2}},
        {"across lines", u"ab\ncd\nef"_s, {0, 1}, {2, 1}, u""_s, u"af"_s, {0, 1}},
        {"line breaks inserted", u"ab"_s, {0, 1}, {0, 1}, u"1\n2\n3"_s, u"a1\n2\n3b"_s, {2, 1}},
        {"inserted text ends in a line break",
         u"ab"_s,
         {0, 1},
         {0, 1},
         u"x\n"_s,
         u"ax\nb"_s,
         {1, 0}},
        {"a line break removed", u"ab\ncd"_s, {0, 2}, {1, 0}, u""_s, u"abcd"_s, {0, 2}},
        {"column beyond its line", u"ab\ncd"_s, {0, 9}, {0, 9}, u"!"_s, u"ab!\ncd"_s, {0, 3}},
        {"line beyond the end", u"ab\ncd"_s, {5, 0}, {7, 3}, u"!"_s, u"ab\ncd!"_s, {1, 3}},
        {"a range after the end holds nothing",
         u"ab\ncd"_s,
         {1, 2},
         {4, 0},
         u"!"_s,
         u"ab\ncd!"_s,
         {1, 3}},
        {"negative points", u"ab\ncd"_s, {-1, -4}, {0, -1}, u"!"_s, u"!ab\ncd"_s, {0, 1}},
        {"at the end, like append",
         u"ab\ncd"_s,
         {1, 2},
         {1, 2},
         u"e\nf"_s,
         u"ab\ncde\nf"_s,
         {2, 1}},
        {"everything", u"ab\ncd\n"_s, {0, 0}, {2, 0}, u"x"_s, u"x"_s, {0, 1}},
        {"everything by nothing", u"ab\ncd"_s, {9, 9}, {0, 0}, u""_s, u""_s, {0, 0}},
        {"wide text into a one-byte line",
         u"abc\ndef"_s,
         {0, 1},
         {0, 2},
         u"合成"_s,
         u"a合成c\ndef"_s,
         {0, 3}},
        {"wide line made one-byte", u"a合成c\nd"_s, {0, 1}, {0, 3}, u"é"_s, u"aéc\nd"_s, {0, 2}},
        {"lone surrogates, U+0000 and CR kept",
         u"ab"_s,
         {0, 1},
         {0, 1},
         QStringView(u"\xd800\0\r\xdc00", 4).toString(),
         QStringView(u"a\xd800\0\r\xdc00"
                     u"b",
                     6)
             .toString(),
         {0, 5}},
        {"into an empty text", u""_s, {0, 0}, {0, 0}, u"\n"_s, u"\n"_s, {1, 0}},
    };
    for (const ReplaceRow& row : table) {
        SCOPED_TRACE(row.why);
        CompactText text;
        text.append(row.before);
        EXPECT_EQ(shown(text.replace(row.from, row.to, row.inserted)), shown(row.point));
        EXPECT_EQ(text.text(), row.after);
        EXPECT_EQ(text.length(), row.after.size());
        // A line break at the end opens an empty last line, so "\n" alone counts as two lines.
        EXPECT_EQ(text.lineCount(), row.after.count(u'\n') + 1);
    }
}

TEST(CompactText, AnEmptyTextIsOneEmptyLine)
{
    // Filled with one-byte, wide and long text before the clear, so that leftovers of any of them
    // would show.
    CompactText text;
    text.append(u"ab\n合成\n"_s);
    text.append(QString(40'000, u'x'));
    text.clear();
    // The braces copy `text`, so the loop reads a copy of the cleared text beside a fresh one.
    for (const CompactText& empty : {CompactText(), text}) {
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(empty.lineCount(), 1);
        EXPECT_EQ(empty.line(0), u""_s);
        EXPECT_EQ(empty.text(), u""_s);
        EXPECT_EQ(shown(empty.end()), shown({0, 0}));
        EXPECT_EQ(shown(empty.clamped({3, 3})), shown({0, 0}));
        // Lines outside the text read as empty, with length 0.
        EXPECT_EQ(empty.line(1), u""_s);
        EXPECT_EQ(empty.line(-1), u""_s);
        EXPECT_EQ(empty.lineLength(1), 0);
    }
    text.append(u"again"_s);
    EXPECT_EQ(text.text(), u"again"_s);
}

// Lines that grow by appends: wider in place, or out of a chunk they share.
TEST(CompactText, KeepsLinesWholeAsTheyGrow)
{
    CompactText text;
    ReferenceText reference;
    const auto both = [&](const QString& appended) {
        text.append(appended);
        reference.append(appended);
    };
    // Goes line by line first, so that a failure names the first line that differs.
    const auto matches = [&]() -> testing::AssertionResult {
        for (qsizetype l = 0; l < reference.lineCount(); ++l) {
            if (auto same = sameLine(text, reference, l); !same)
                return same;
        }
        return sameText(text, reference);
    };
    // Most of a chunk in short lines, then a last line that shares it.
    for (int i = 0; i < 300; ++i)
        both(QString(99, u'-') + u'\n');
    both(u"abc"_s);
    // The first character of this line that doesn't fit in one byte; the three before it must
    // survive the change.
    both(u"合"_s);
    EXPECT_TRUE(matches()) << "one-byte line widened by a Chinese character";
    both(u"def"_s);
    EXPECT_EQ(text.line(300), u"abc合def"_s);
    both(QString(40'000, u'é'));
    EXPECT_TRUE(matches()) << "the last line grown past its chunk";
    both(u"\ntail"_s);
    const QString wide = QString(20'000, u'字');
    EXPECT_EQ(shown(text.replace({150, 50}, {150, 50}, wide)),
              shown(reference.replace({150, 50}, {150, 50}, wide)));
    EXPECT_TRUE(matches()) << "a middle line grown past its chunk";
}

TEST(CompactText, HoldsALongLogInFewerBytesThanAString)
{
    const QString mixed =
        u"发出一帧，字节数  5\n----> FD 00 02 01 01 \n<---- 返回：41  接收成功\n"_s;
    const QString ascii = u"----> FD 00 02 01 01 \n<---- 41 \n----> FD 00 1E 01 01 BB B6 D3 \n"_s;
    // A QString spends 2 bytes on each character. The mixed log must stay below that, and the
    // ASCII log below 1.2.
    for (const auto& [group, bytesPerCharacter] : {std::pair{mixed, 2.0}, {ascii, 1.2}}) {
        SCOPED_TRACE(bytesPerCharacter);
        CompactText text;
        // The storage of an untouched text, which clear() must get back to at the end.
        const qsizetype fresh = text.storageBytes();
        for (int i = 0; i < 100'000 / 3; ++i)
            text.append(group);
        EXPECT_LT(double(text.storageBytes()), bytesPerCharacter * double(text.length()));
        // Edits all through the log leave no slack behind in the chunks they
        // rewrite.
        for (qsizetype line = 1; line < text.lineCount(); line += 500)
            text.replace({line, 0}, {line, 0}, u"07:15 "_s);
        EXPECT_LT(double(text.storageBytes()), bytesPerCharacter * double(text.length()));
        EXPECT_EQ(text.line(501), u"07:15 "_s + group.section(u'\n', 0, 0));
        text.clear();
        EXPECT_EQ(text.storageBytes(), fresh);
    }
}
