// The work log's text store against a plain QString, on edits read from the
// input: appends, replaces between any two points (beyond the end and
// negative too), clears, with line breaks, Chinese, lone surrogates and texts
// long enough to fill several chunks.
#include "bench/core/compacttext.h"

#include "../support/textreference.h"

#include <cstdint>
#include <cstdio>

namespace {

// The whole reference is compared after every edit; beyond this the runs
// only get slower, not more thorough.
constexpr qsizetype largestText = 512 * 1024;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "CompactText differs from QString: %s\n", what);
        __builtin_trap();
    }
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return size_ == 0; }

    uint8_t byte()
    {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }

    unsigned word() { return byte() | unsigned(byte()) << 8; }

private:
    const uint8_t* data_;
    size_t size_;
};

QChar character(uint8_t b)
{
    if (b < 0x0e)
        return u'\n';
    if (b == 0x0e)
        return QChar(0);
    if (b == 0x0f)
        return u'\r';
    if (b < 0xc0)
        return QChar(char16_t(b)); // ASCII and Latin-1
    if (b < 0xf0)
        return QChar(char16_t(0x4e00 + b));
    const char16_t rare[] = {0xd800, 0xdbff, 0xdc00, 0xdfff, 0x0100, 0xfffe, 0xffff, 0x00ff,
                             0x3000, 0xff01, 0x0085, 0x2028, 0xd83d, 0xde00, 0x00a0, 0x007f};
    return QChar(rare[b - 0xf0]);
}

QString textFrom(Input& input)
{
    const uint8_t head = input.byte();
    QString text;
    if (head < 0xe0) {
        for (int n = head % 48; n > 0; --n)
            text += character(input.byte());
        return text;
    }
    // Thousands of characters from one, with a line break every so many.
    text.fill(character(input.byte()), qsizetype(head - 0xdf) * 2048);
    const qsizetype lineEvery = 4 * qsizetype(input.byte());
    for (qsizetype i = lineEvery - 1; lineEvery != 0 && i < text.size(); i += lineEvery)
        text[i] = u'\n';
    return text;
}

// Mostly a point that exists or lies just past a line or the text; sometimes
// one far outside.
ork::TextPoint pointFrom(Input& input, const ReferenceText& reference)
{
    const auto coordinate = [&](qsizetype count) {
        const unsigned v = input.word();
        return v >= 0xff00 ? qsizetype(v & 0xff) - 0x80 : qsizetype(v) % (count + 2);
    };
    const qsizetype line = coordinate(reference.lineCount());
    const qsizetype length =
        line >= 0 && line < reference.lineCount() ? reference.lineLength(line) : 0;
    return {line, coordinate(length)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    ork::CompactText text;
    ReferenceText reference;
    while (!input.atEnd()) {
        const uint8_t op = input.byte() % 16;
        if (op == 15) {
            text.clear();
            reference.clear();
        } else if (op < 5) {
            const QString appended = textFrom(input);
            if (reference.text().size() + appended.size() > largestText)
                continue;
            text.append(appended);
            reference.append(appended);
        } else {
            const ork::TextPoint from = pointFrom(input, reference);
            const ork::TextPoint to = pointFrom(input, reference);
            const QString inserted = textFrom(input);
            if (reference.text().size() + inserted.size() > largestText)
                continue;
            check(text.clamped(from) == reference.clamped(from), "clamped()");
            check(text.text(from, to) == reference.text(from, to), "text(from, to)");
            const ork::TextPoint after = text.replace(from, to, inserted);
            check(after == reference.replace(from, to, inserted), "point after replace()");
            check(text.line(after.line) == reference.line(after.line), "line()");
            check(text.lineLength(after.line) == reference.lineLength(after.line), "lineLength()");
        }
        check(text.length() == reference.text().size(), "length()");
        check(text.lineCount() == reference.lineCount(), "lineCount()");
        check(text.end() == reference.point(reference.text().size()), "end()");
        check(text.text() == reference.text(), "text()");
    }
    return 0;
}
