/*
 * Finds the stretches of a text that would reach the chip as something other than what was typed.
 * TextMarker::marks() walks the text once: a bracket that looks like a tag goes to checkTagBody(),
 * while other characters go to markCharacter(), which encodes them, decodes the bytes again and
 * marks a difference. The verdict on a single code unit stays in verdicts_ and its mark in
 * markedCharacters_, so later calls on the same marker profit too.
 */
#include "synthesis/encodingmarks.h"

#include <QStringDecoder>

#include <limits>

namespace ork {

namespace {

// Longer than any character goes out as.
constexpr int oneCharacterBudget = 16;

// A tag's body is short; a ']' further away closes no tag. The chip reads
// the same way.
constexpr qsizetype longestTagBody = 12;

// A space ends the body as well, so "[v 5]" is reported as never closed.
bool mayBeInATag(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'[' && c != u']';
}

// What the operator means as a tag: '[' and a lower-case letter or '='.
// "[注]" or "[Note]" are text and are left alone.
bool startsATag(QStringView text, qsizetype open)
{
    // A '[' at the very end has nothing after it to judge and counts as text.
    if (open + 1 >= text.size())
        return false;
    const QChar first = text[open + 1];
    return (first >= u'a' && first <= u'z') || first == u'=';
}

// Both bounds are inclusive; `allowed` spells the same range for the caller, so change them
// together.
struct ValueRange {
    char letter;
    int low;
    int high;
    const char* allowed;
};

// The tags with a number, and the numbers the chip takes.
constexpr ValueRange valueRanges[] = {
    {'v', 0, 10, "0-10"}, {'s', 0, 10, "0-10"}, {'t', 0, 10, "0-10"}, {'f', 0, 1, "0-1"},
    {'n', 0, 2, "0-2"},   {'x', 0, 1, "0-1"},   {'i', 0, 1, "0-1"},   {'r', 0, 1, "0-1"},
    {'y', 0, 1, "0-1"},   {'z', 0, 1, "0-1"},   {'b', 0, 1, "0-1"},   {'p', 0, 65535, "0-65535"},
};

const char* decoderName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Gb2312:
        return "GB2312";
    case TextEncoding::Gbk:
        return "GBK";
    case TextEncoding::Big5:
        return "windows-950";
    // The byte order is part of the name because the encoded bytes carry no byte order mark.
    case TextEncoding::Utf16LittleEndian:
        return "UTF-16LE";
    case TextEncoding::Utf16BigEndian:
        return "UTF-16BE";
    }
    return "GBK";
}

// What encodeText() puts out for a character it can't convert; markCharacter() compares with it.
QByteArray questionMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LittleEndian:
        // The explicit length keeps the NUL byte, which would otherwise end the string.
        return QByteArray("?\0", 2);
    case TextEncoding::Utf16BigEndian:
        return QByteArray("\0?", 2);
    default:
        return QByteArray("?");
    }
}

} // namespace

// Takes the body without its brackets. `allowedValues` is written for 'm' and the letters in
// valueRanges, even when the value is fine, and is otherwise left as it was.
TagFault checkTagBody(QStringView body, QString* allowedValues)
{
    if (body.isEmpty())
        return TagFault::UnknownLetter;
    const QChar letter = body.front();
    if (letter == u'd')
        return body.size() == 1 ? TagFault::None : TagFault::BadValue;
    if (letter == u'=') {
        // Pinyin for the character before it: letters, then a tone digit.
        if (body.size() < 3)
            return TagFault::BadValue;
        // Leaves out the '=' and the last character: of "=diao4" this checks "diao", and the '4'
        // is judged as the tone below.
        for (const QChar c : body.sliced(1, body.size() - 2)) {
            if (c < u'a' || c > u'z')
                return TagFault::BadValue;
        }
        return body.back() >= u'0' && body.back() <= u'5' ? TagFault::None : TagFault::BadValue;
    }
    const QStringView digits = body.sliced(1);
    int value = 0;
    bool isNumber = !digits.isEmpty() && digits.size() <= 5;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            isNumber = false;
            break;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    // Kept out of valueRanges because its values have a gap that one low and high pair can't
    // describe.
    if (letter == u'm') {
        if (allowedValues)
            *allowedValues = QStringLiteral("3, 51-55");
        if (!isNumber)
            return TagFault::BadValue;
        return value == 3 || (value >= 51 && value <= 55) ? TagFault::None
                                                          : TagFault::ValueOutOfRange;
    }
    for (const ValueRange& range : valueRanges) {
        if (letter != QLatin1Char(range.letter))
            continue;
        if (allowedValues)
            *allowedValues = QString::fromLatin1(range.allowed);
        if (!isNumber)
            return TagFault::BadValue;
        return value >= range.low && value <= range.high ? TagFault::None
                                                         : TagFault::ValueOutOfRange;
    }
    return TagFault::UnknownLetter;
}

// verdicts_ has a slot for each of the 65536 code units, so any QChar can index it. Seeding ASCII
// also keeps a typed '?' away from markCharacter(), which would take its bytes for a failed
// conversion.
TextMarker::TextMarker(TextEncoding encoding, std::shared_ptr<CodeTable> table)
    : encoding_(encoding), table_(std::move(table)),
      judges_(!usesCodeTable(encoding) || table_ != nullptr),
      verdicts_(std::size_t(std::numeric_limits<char16_t>::max()) + 1, Verdict::Unknown)
{
    // ASCII goes out as it is in every encoding.
    for (char16_t unit = 0; unit < 0x80; ++unit)
        verdicts_[unit] = Verdict::Carried;
}

// Appends one mark or none for a single code unit or a surrogate pair.
void TextMarker::markCharacter(QStringView character, qsizetype start, QList<TextMark>& marks)
{
    const QByteArray bytes = encodeText(character, encoding_, oneCharacterBudget, table_.get());
    TextMark mark{start, character.size(), MarkKind::NotCarried, bytes, {}, TagFault::None, {}};
    // In Big5, A1 40 is both the filler for a code outside the table and the proper code of
    // U+3000, so the ideographic space is exempt.
    if (bytes == questionMark(encoding_) ||
        (encoding_ == TextEncoding::Big5 && bytes == "\xA1\x40" && character != u"\u3000")) {
        marks.append(mark);
        return;
    }
    QStringDecoder decoder(decoderName(encoding_), QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError() || decoded.isEmpty() || decoded.contains(QChar::ReplacementCharacter)) {
        marks.append(mark);
        return;
    }
    if (decoded == character) {
        // A pair has no slot in verdicts_.
        if (character.size() == 1)
            verdicts_[character[0].unicode()] = Verdict::Carried;
        return;
    }
    // GB2312 readers take a GBK-only code apart byte by byte (81 40 as
    // U+0081 "@"): nothing of the character is left.
    if (encoding_ != TextEncoding::Gb2312) {
        mark.kind = MarkKind::OtherForm;
        mark.sentAs = decoded;
    }
    marks.append(mark);
}

// Calls write the verdict tables without a lock, so one marker must not be used from two threads
// at once.
QList<TextMark> TextMarker::marks(QStringView text)
{
    QList<TextMark> marks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'[' && startsATag(text, i)) {
            qsizetype end = i + 1;
            while (end < text.size() && end - i - 1 < longestTagBody && mayBeInATag(text[end]))
                ++end;
            // Assumes an unclosed tag until a ']' is found at `end`. For "[v11]" at 0, `end` is 4,
            // the length becomes 5 and the fault ValueOutOfRange.
            TextMark mark{i, end - i, MarkKind::MalformedTag, {}, {}, TagFault::NeverClosed, {}};
            if (end < text.size() && text[end] == u']') {
                mark.length = end + 1 - i;
                mark.tagFault = checkTagBody(text.sliced(i + 1, end - i - 1), &mark.allowedValues);
            }
            if (mark.tagFault != TagFault::None)
                marks.append(mark);
            // The tag's own characters are ASCII: nothing else to mark in them.
            i += mark.length - 1;
            continue;
        }
        // Tags are checked even when characters can't be judged, as their rules need no code
        // table.
        if (!judges_)
            continue;
        // A surrogate without its partner is judged as a single unit and goes out as "?".
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair) {
            markCharacter(text.sliced(i, 2), i, marks);
            ++i;
            continue;
        }
        // The reference outlives the call to markCharacter(), which may write the same slot,
        // because verdicts_ is never resized.
        Verdict& verdict = verdicts_[c.unicode()];
        if (verdict == Verdict::Carried)
            continue;
        if (verdict == Verdict::Marked) {
            // The stored mark has the position of the first occurrence, so `start` must be
            // replaced.
            TextMark mark = markedCharacters_.value(c.unicode());
            mark.start = i;
            marks.append(std::move(mark));
            continue;
        }
        // A longer list is the sign that the character was marked; a carried one has had its
        // verdict set in markCharacter().
        const qsizetype before = marks.size();
        markCharacter(text.sliced(i, 1), i, marks);
        if (marks.size() > before) {
            verdict = Verdict::Marked;
            markedCharacters_.insert(c.unicode(), marks.back());
        }
    }
    return marks;
}

// Sets up all the verdicts anew on each call; for repeated use, keep a TextMarker.
QList<TextMark> textMarks(QStringView text, TextEncoding encoding, std::shared_ptr<CodeTable> table)
{
    return TextMarker(encoding, std::move(table)).marks(text);
}

} // namespace ork
