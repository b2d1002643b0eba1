#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <array>

namespace ork {

// The encodings of Combo5; the number is also the encoding byte of a synthesis frame.
enum class TextEncoding : qint16 {
    Gb2312 = 0,
    Gbk = 1,
    Big5 = 2,
    Utf16LittleEndian = 3,
    Utf16BigEndian = 4,
};

// Big5 and UTF-16 look double-byte characters up in the code table.
bool usesCodeTable(TextEncoding encoding);

// The cut of a selection to one frame's text budget. Texts here are in their
// CR LF form; a surrogate pair is one character, and so is CR LF for the cut.
struct TextCut {
    // Code units kept from the start of the text.
    qsizetype length = 0;
    // Bytes the kept characters encode to, never more than the budget.
    int keptBytes = 0;
    // The kept bytes plus those of the character that no longer fitted, if
    // any: what the requests size their frame buffers by.
    int countedBytes = 0;
};

// The longest leading run of `crLfText` whose bytes stay within `maxTextBytes`.
// A character counts 1 byte for a single-byte GBK code and 2 for a
// double-byte one; in UTF-16 every character counts 2.
TextCut cutToBudget(QStringView crLfText, TextEncoding encoding, int maxTextBytes);

// The bytes of the code table file, read two at a time.
class CodeTable {
public:
    virtual ~CodeTable() = default;
    // The bytes at `offset` and `offset` + 1; bytes beyond the table's end read as 0.
    virtual std::array<quint8, 2> bytesAt(qint64 offset) = 0;
};

// A code table held in memory.
class CodeTableBytes final : public CodeTable {
public:
    explicit CodeTableBytes(QByteArrayView bytes) : bytes_(bytes) {}
    std::array<quint8, 2> bytesAt(qint64 offset) override;

private:
    QByteArrayView bytes_;
};

// Record number of a two-byte GBK code (lead * 256 + trail) in the code table,
// or -1 outside its ranges (lead 0x81 to 0xFE, trail 0x40 to 0xFE).
qint64 codeTableRecord(quint16 gbkCode);

// The text bytes of `crLfText`: every character converted to its GBK code
// first, Big5 and UTF-16 of double-byte characters looked up in `table`
// (which may be null for GB2312 and GBK). Whole characters only, at most
// `maxTextBytes`; a text cut by cutToBudget() is encoded whole.
QByteArray encodeText(QStringView crLfText, TextEncoding encoding, int maxTextBytes,
                      CodeTable* table);

} // namespace ork
