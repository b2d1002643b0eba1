/*
 * Works out how long a HID device's input and output reports are by walking its report descriptor
 * item by item. Global items set the running size, count and report number; an Input or Output
 * item then adds size times count bits to the total of the current number. The longest total in
 * each direction becomes a byte length, and a descriptor that can't be followed gives way to the
 * fallback layout.
 */
#include "link/hiddescriptor.h"

#include <array>
#include <limits>
#include <vector>

namespace ork {

namespace {

enum ItemType : quint8 { mainItem = 0, globalItem = 1, localItem = 2 };

namespace tag {
constexpr quint8 input = 0x8;
constexpr quint8 output = 0x9;
constexpr quint8 reportSize = 0x7;
constexpr quint8 reportId = 0x8;
constexpr quint8 reportCount = 0x9;
constexpr quint8 push = 0xA;
constexpr quint8 pop = 0xB;
} // namespace tag

constexpr quint8 longItemPrefix = 0xFE;

// Values that hold from one item to the next until changed; push and pop save and restore all
// three together.
struct GlobalState {
    quint64 reportSize = 0;
    quint64 reportCount = 0;
    quint8 reportId = 0;
};

// Bits per report number, saturating: garbage must not wrap round to a small length.
using BitTotals = std::array<quint64, 256>;

void addBits(BitTotals& totals, quint8 id, quint64 size, quint64 count)
{
    // The square of this limit still fits in 64 bits, so neither the product nor the sum below can
    // wrap.
    constexpr quint64 limit = std::numeric_limits<quint32>::max();
    const quint64 bits = (size > limit || count > limit) ? limit * limit : size * count;
    totals[id] = bits > limit * limit - totals[id] ? limit * limit : totals[id] + bits;
}

std::optional<qint16> reportLength(const BitTotals& totals)
{
    quint64 longest = 0;
    for (quint64 bits : totals)
        longest = std::max(longest, bits);
    if (longest == 0)
        return qint16(0);
    // Rounds up to whole bytes and adds the report number's byte: 256 bits give 32 + 1 = 33.
    const quint64 bytes = (longest + 7) / 8 + 1;
    if (bytes > quint64(std::numeric_limits<qint16>::max()))
        return std::nullopt;
    return qint16(bytes);
}

} // namespace

std::optional<HidReportLayout> parseReportDescriptor(QByteArrayView descriptor)
{
    if (descriptor.isEmpty())
        return std::nullopt;
    GlobalState global;
    std::vector<GlobalState> pushed;
    BitTotals inputBits{};
    BitTotals outputBits{};
    bool numbered = false;

    const auto byteAt = [&](qsizetype i) { return quint8(descriptor[i]); };
    qsizetype at = 0;
    while (at < descriptor.size()) {
        const quint8 prefix = byteAt(at);
        // Must be tested before the normal decoding, which would take 0xFE for a short item with
        // two data bytes. Byte 1 of a long item is its data length, and the data starts after
        // three header bytes.
        if (prefix == longItemPrefix) {
            if (at + 2 >= descriptor.size())
                return std::nullopt;
            const qsizetype next = at + 3 + byteAt(at + 1);
            if (next > descriptor.size())
                return std::nullopt;
            at = next;
            continue;
        }
        // Size code 3 means four data bytes. 0x75 has code 1, type 1 and tag 7: a report size in
        // one byte.
        const qsizetype dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (at + 1 + dataSize > descriptor.size())
            return std::nullopt;
        quint64 value = 0;
        for (qsizetype i = 0; i < dataSize; ++i)
            value |= quint64(byteAt(at + 1 + i)) << (8 * i);
        const quint8 type = (prefix >> 2) & 0x3;
        const quint8 itemTag = prefix >> 4;
        at += 1 + dataSize;

        if (type == mainItem) {
            if (itemTag == tag::input)
                addBits(inputBits, global.reportId, global.reportSize, global.reportCount);
            else if (itemTag == tag::output)
                addBits(outputBits, global.reportId, global.reportSize, global.reportCount);
        } else if (type == globalItem) {
            switch (itemTag) {
            case tag::reportSize:
                global.reportSize = value;
                break;
            case tag::reportCount:
                global.reportCount = value;
                break;
            case tag::reportId:
                // Report number 0 is reserved; ids are one byte.
                if (value == 0 || value > 0xFF)
                    return std::nullopt;
                global.reportId = quint8(value);
                // Stays set even when a pop brings back report number 0.
                numbered = true;
                break;
            case tag::push:
                pushed.push_back(global);
                break;
            case tag::pop:
                if (pushed.empty())
                    return std::nullopt;
                global = pushed.back();
                pushed.pop_back();
                break;
            default:
                break;
            }
        }
    }

    const auto input = reportLength(inputBits);
    const auto output = reportLength(outputBits);
    // One direction too long for qint16 rejects the whole descriptor.
    if (!input || !output)
        return std::nullopt;
    return HidReportLayout{{*input, *output}, numbered};
}

HidReportLayout reportLayoutOrFallback(const std::optional<QByteArray>& descriptor)
{
    if (!descriptor)
        return fallbackReportLayout;
    return parseReportDescriptor(*descriptor).value_or(fallbackReportLayout);
}

} // namespace ork
