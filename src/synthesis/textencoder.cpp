#include "synthesis/textencoder.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <atomic>
#include <optional>

namespace ork {
namespace {

bool isUtf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LittleEndian || encoding == TextEncoding::Utf16BigEndian;
}

// One character of a CR LF text with its GBK code.
struct Character {
    qsizetype end = 0;
    quint16 code = 0;
    // CR LF: two single-byte characters that are counted, cut and written together.
    bool isLineBreak = false;
};

// Walks a text character by character, converting each to code page 936.
class GbkCharacters {
public:
    explicit GbkCharacters(QStringView text) : text_(text) {}

    bool atEnd() const { return position_ >= text_.size(); }

    Character next()
    {
        const qsizetype start = position_;
        const QChar c = text_[start];
        const bool pairFollows = start + 1 < text_.size();
        if (c == u'\r' && pairFollows && text_[start + 1] == u'\n') {
            position_ += 2;
            return {position_, u'\r', true};
        }
        // Code page 936 has no character outside the BMP.
        if (c.isHighSurrogate() && pairFollows && text_[start + 1].isLowSurrogate()) {
            position_ += 2;
            return {position_, u'?', false};
        }
        position_ += 1;
        if (c.isSurrogate())
            return {position_, u'?', false};
        return {position_, gbkCode(c), false};
    }

private:
    quint16 gbkCode(QChar c)
    {
        // Code page 936 keeps ASCII as it is.
        if (c.unicode() < 0x80)
            return c.unicode();
        // A request walks its text twice, to cut and to encode, and texts
        // repeat their characters: each is converted once a run. No
        // character from U+0080 on has the code 0, which marks "not yet".
        std::atomic<quint16>& known = knownCodes[c.unicode()];
        quint16 code = known.load(std::memory_order_relaxed);
        if (code == 0) {
            code = convert(c);
            known.store(code, std::memory_order_relaxed);
        }
        return code;
    }

    quint16 convert(QChar c)
    {
        if (!gbk_)
            gbk_.emplace("GBK", QStringConverter::Flag::Stateless);
        if (!gbk_->isValid())
            return u'?';
        char bytes[8];
        const qsizetype length = gbk_->appendToBuffer(bytes, QStringView(&c, 1)) - bytes;
        if (length == 1)
            return quint8(bytes[0]);
        if (length == 2)
            return quint16(quint8(bytes[0]) << 8 | quint8(bytes[1]));
        // ICU drops default-ignorable characters (soft hyphen, variation
        // selectors) without a byte; the operator still sees them selected.
        return u'?';
    }

    static inline std::atomic<quint16> knownCodes[0x10000] = {};

    QStringView text_;
    qsizetype position_ = 0;
    std::optional<QStringEncoder> gbk_;
};

void appendUnit(QByteArray& out, quint16 unit, TextEncoding encoding)
{
    const char low = char(unit & 0xFF);
    const char high = char(unit >> 8);
    if (encoding == TextEncoding::Utf16LittleEndian) {
        out += low;
        out += high;
    } else {
        out += high;
        out += low;
    }
}

// The UTF-16 unit of a single-byte code: ASCII as it is, the euro sign (0x80)
// and the other single bytes above 0x7F as code page 936 decodes them.
quint16 singleByteUnit(quint8 code)
{
    if (code < 0x80)
        return code;
    QStringDecoder gbk("GBK");
    const char byte = char(code);
    const QString decoded = gbk.isValid() ? gbk(QByteArrayView(&byte, 1)) : QString();
    if (decoded.size() != 1 || decoded[0].isSurrogate() || gbk.hasError())
        return u'?';
    return decoded[0].unicode();
}

// Big5's single bytes are ASCII only. A single-byte code page 936 character
// above them (the euro sign, 0x80) takes its code page 950 code where it has
// one (A3 E1), else "?".
QByteArrayView big5OfSingleByte(quint8 code)
{
    static const std::array<QByteArray, 0x80> upperHalf = [] {
        std::array<QByteArray, 0x80> codes;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const QChar unit(singleByteUnit(quint8(byte)));
            QStringEncoder big5("windows-950", QStringConverter::Flag::Stateless);
            const QByteArray bytes =
                big5.isValid() ? QByteArray(big5.encode(QStringView(&unit, 1))) : QByteArray("?");
            codes[byte - 0x80] =
                unit != u'?' && !big5.hasError() && bytes.size() == 2 ? bytes : QByteArray("?");
        }
        return codes;
    }();
    return upperHalf[code - 0x80];
}

void appendSingleByte(QByteArray& out, quint8 code, TextEncoding encoding)
{
    if (isUtf16(encoding))
        appendUnit(out, singleByteUnit(code), encoding);
    else if (encoding == TextEncoding::Big5)
        out += code < 0x80 ? QByteArrayView(reinterpret_cast<const char*>(&code), 1)
                           : big5OfSingleByte(code);
    else
        out += char(code);
}

int byteCount(const Character& character, TextEncoding encoding)
{
    int perCharacter = isUtf16(encoding) || character.code > 0xFF ? 2 : 1;
    if (encoding == TextEncoding::Big5 && character.code >= 0x80 && character.code <= 0xFF)
        perCharacter = int(big5OfSingleByte(quint8(character.code)).size());
    return character.isLineBreak ? 2 * perCharacter : perCharacter;
}

void appendDoubleByte(QByteArray& out, quint16 code, TextEncoding encoding, CodeTable* table)
{
    if (!usesCodeTable(encoding)) {
        out += char(code >> 8);
        out += char(code & 0xFF);
        return;
    }
    const qint64 record = codeTableRecord(code);
    if (record < 0) {
        // Code page 936 never yields such a code; keep it one character.
        if (encoding == TextEncoding::Big5)
            out += "\xA1\x40";
        else
            appendUnit(out, u'?', encoding);
        return;
    }
    const qint64 half = encoding == TextEncoding::Big5 ? 0 : 2;
    const std::array<quint8, 2> bytes =
        table ? table->bytesAt(4 * record + half) : std::array<quint8, 2>{0, 0};
    // A damaged record (zeros, or a Big5 code with a zero byte) holds no
    // code: the character goes out as a question mark, never as NUL bytes.
    const bool damaged = encoding == TextEncoding::Big5 ? bytes[0] == 0 || bytes[1] == 0
                                                        : bytes[0] == 0 && bytes[1] == 0;
    if (damaged) {
        appendSingleByte(out, '?', encoding);
        return;
    }
    // Both halves are stored little-endian.
    appendUnit(out, quint16(bytes[1] << 8 | bytes[0]),
               encoding == TextEncoding::Big5 ? TextEncoding::Utf16BigEndian : encoding);
}

void appendCharacter(QByteArray& out, const Character& character, TextEncoding encoding,
                     CodeTable* table)
{
    if (character.isLineBreak) {
        appendSingleByte(out, '\r', encoding);
        appendSingleByte(out, '\n', encoding);
    } else if (character.code > 0xFF) {
        appendDoubleByte(out, character.code, encoding, table);
    } else {
        appendSingleByte(out, quint8(character.code), encoding);
    }
}

} // namespace

bool usesCodeTable(TextEncoding encoding)
{
    return encoding == TextEncoding::Big5 || isUtf16(encoding);
}

TextCut cutToBudget(QStringView crLfText, TextEncoding encoding, int maxTextBytes)
{
    TextCut cut;
    GbkCharacters characters(crLfText);
    while (!characters.atEnd()) {
        const Character character = characters.next();
        const int bytes = byteCount(character, encoding);
        if (cut.keptBytes + bytes > maxTextBytes) {
            cut.countedBytes = cut.keptBytes + bytes;
            return cut;
        }
        cut.keptBytes += bytes;
        cut.length = character.end;
    }
    cut.countedBytes = cut.keptBytes;
    return cut;
}

std::array<quint8, 2> CodeTableBytes::bytesAt(qint64 offset)
{
    std::array<quint8, 2> bytes{0, 0};
    for (qint64 i = 0; i < 2; ++i) {
        if (offset + i >= 0 && offset + i < bytes_.size())
            bytes[i] = quint8(bytes_[offset + i]);
    }
    return bytes;
}

qint64 codeTableRecord(quint16 gbkCode)
{
    const int lead = gbkCode >> 8;
    const int trail = gbkCode & 0xFF;
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
        return -1;
    return qint64(lead - 0x81) * 191 + (trail - 0x40);
}

QByteArray encodeText(QStringView crLfText, TextEncoding encoding, int maxTextBytes,
                      CodeTable* table)
{
    QByteArray out;
    out.reserve(qBound(qsizetype(0), 4 * crLfText.size(), qsizetype(qMax(maxTextBytes, 0))));
    // The budget counts what cutToBudget() counts: a damaged record's "?"
    // takes less room in Big5 but still spends its character's bytes.
    int countedBytes = 0;
    GbkCharacters characters(crLfText);
    while (!characters.atEnd()) {
        const Character character = characters.next();
        countedBytes += byteCount(character, encoding);
        if (countedBytes > maxTextBytes)
            break;
        appendCharacter(out, character, encoding, table);
    }
    return out;
}

} // namespace ork
