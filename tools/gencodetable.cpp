// Writes GBKToBig5AndUnicode.dat: one 4-byte record for every two-byte code
// page 936 code (lead 81..FE, trail 40..FE), the Big5 code then the UTF-16
// code unit of the character, both little-endian. The contents come from
// ICU's converters only, so every build writes the same bytes.
#include <unicode/translit.h>
#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Stored where a character has no Big5 code at all: the ideographic space,
// never a code with a zero byte, since the encoder sends both bytes.
constexpr std::uint16_t big5Fallback = 0xA140;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openStrict(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status))
        return nullptr;
    // A sequence without a mapping must fail instead of being substituted.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    ucnv_setFallback(converter.get(), false);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

// The UTF-16 code unit code page 936 decodes the two bytes to, or 0.
std::uint16_t decodeGbk(UConverter* gbk, std::uint8_t lead, std::uint8_t trail)
{
    const char bytes[2] = {char(lead), char(trail)};
    UChar units[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(gbk);
    const int32_t length = ucnv_toUChars(gbk, units, 4, bytes, 2, &status);
    if (U_FAILURE(status) || length != 1 || U16_IS_SURROGATE(units[0]))
        return 0;
    return units[0];
}

// The two-byte code page 950 code of the text, if it is exactly one.
std::optional<std::uint16_t> encodeBig5(UConverter* big5, const icu::UnicodeString& text)
{
    char bytes[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(big5);
    const int32_t length =
        ucnv_fromUChars(big5, bytes, sizeof bytes, text.getBuffer(), text.length(), &status);
    if (U_FAILURE(status) || length != 2 || bytes[0] == 0 || bytes[1] == 0)
        return std::nullopt;
    return std::uint16_t((std::uint8_t(bytes[0]) << 8) | std::uint8_t(bytes[1]));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    Converter gbk = openStrict("windows-936");
    Converter big5 = openStrict("windows-950");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> toTraditional(
        icu::Transliterator::createInstance("Simplified-Traditional", UTRANS_FORWARD, status));
    if (!gbk || !big5 || U_FAILURE(status) || !toTraditional) {
        std::fprintf(stderr, "%s: ICU lacks windows-936, windows-950 or Simplified-Traditional\n",
                     argv[0]);
        return 1;
    }

    std::vector<std::uint8_t> table;
    table.reserve(24066 * 4);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::uint16_t unit =
                decodeGbk(gbk.get(), std::uint8_t(lead), std::uint8_t(trail));
            std::optional<std::uint16_t> big5Code;
            if (unit != 0) {
                const icu::UnicodeString character{UChar(unit)};
                big5Code = encodeBig5(big5.get(), character);
                if (!big5Code) {
                    // Simplified characters go out in their traditional form.
                    icu::UnicodeString traditional(character);
                    toTraditional->transliterate(traditional);
                    if (traditional != character)
                        big5Code = encodeBig5(big5.get(), traditional);
                }
            }
            const std::uint16_t big5Value = big5Code.value_or(big5Fallback);
            const std::array<std::uint8_t, 4> record = {
                std::uint8_t(big5Value & 0xFF), std::uint8_t(big5Value >> 8),
                std::uint8_t(unit & 0xFF), std::uint8_t(unit >> 8)};
            table.insert(table.end(), record.begin(), record.end());
        }
    }

    toTraditional.reset();
    gbk.reset();
    big5.reset();
    u_cleanup();

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(table.data(), 1, table.size(), out) == table.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
