// Writes GBKToBig5AndUnicode.dat: one 4-byte record for every two-byte code
// page 936 code (lead 81..FE, trail 40..FE), the Big5 code then the UTF-16
// code unit of the character, both little-endian.
//
// A character with a code page 950 code keeps it. One without (a simplified
// character, or one of GBK's own variant forms) goes out in the first of its
// traditional forms that has one, tried in this order: OpenCC's Taiwan
// standard form (s2tw), the Taiwan form of it read as a traditional variant
// (t2tw), every candidate of OpenCC's character dictionaries, ICU's
// Simplified-Traditional transliteration. The contents come from ICU's
// converters and OpenCC's data alone, so every build writes the same bytes.
//
// Usage: gencodetable OPENCC_DATA_DIR OUTPUT
#include <opencc/DictEntry.hpp>
#include <opencc/Exception.hpp>
#include <opencc/MarisaDict.hpp>
#include <opencc/SimpleConverter.hpp>
#include <unicode/translit.h>
#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Stored where a character has no Big5 form at all: the ideographic space,
// never a code with a zero byte, since the encoder sends both bytes.
constexpr std::uint16_t big5Fallback = 0xA140;

// OpenCC's one-character dictionaries, searched in this order: simplified to
// traditional, then the regional and Japanese variant tables, whose entries
// are other written forms of the same character.
constexpr std::array characterDictionaries = {
    "STCharacters.ocd2", "TWVariants.ocd2",    "TWVariantsRev.ocd2",
    "HKVariants.ocd2",   "HKVariantsRev.ocd2", "JPVariantsRev.ocd2",
};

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

// The two-byte code page 950 code of the text, if it is exactly one character.
std::optional<std::uint16_t> encodeBig5(UConverter* big5, const icu::UnicodeString& text)
{
    if (text.countChar32() != 1)
        return std::nullopt;
    char bytes[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(big5);
    const int32_t length =
        ucnv_fromUChars(big5, bytes, sizeof bytes, text.getBuffer(), text.length(), &status);
    if (U_FAILURE(status) || length != 2 || bytes[0] == 0 || bytes[1] == 0)
        return std::nullopt;
    return std::uint16_t((std::uint8_t(bytes[0]) << 8) | std::uint8_t(bytes[1]));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string utf8;
    return text.toUTF8String(utf8);
}

icu::UnicodeString fromUtf8(const std::string& utf8)
{
    return icu::UnicodeString::fromUTF8(utf8);
}

// OpenCC's conversions and character dictionaries, read from its data folder.
class OpenCc {
public:
    explicit OpenCc(const std::string& dataFolder)
        : simplifiedToTaiwan_(dataFolder + "/s2tw.json"),
          traditionalToTaiwan_(dataFolder + "/t2tw.json")
    {
        for (const char* name : characterDictionaries) {
            const std::string path = dataFolder + "/" + name;
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (!file)
                throw opencc::FileNotFound(path);
            dictionaries_.push_back(opencc::MarisaDict::NewFromFile(file));
            std::fclose(file);
        }
    }

    icu::UnicodeString toTaiwan(const icu::UnicodeString& simplified) const
    {
        return fromUtf8(simplifiedToTaiwan_.Convert(toUtf8(simplified)));
    }

    icu::UnicodeString traditionalToTaiwan(const icu::UnicodeString& traditional) const
    {
        return fromUtf8(traditionalToTaiwan_.Convert(toUtf8(traditional)));
    }

    // Every value each dictionary gives for the character, in dictionary order.
    std::vector<icu::UnicodeString> dictionaryCandidates(const icu::UnicodeString& character) const
    {
        std::vector<icu::UnicodeString> candidates;
        const std::string key = toUtf8(character);
        for (const opencc::MarisaDictPtr& dictionary : dictionaries_) {
            const opencc::Optional<const opencc::DictEntry*> entry =
                dictionary->Match(key.data(), key.size());
            if (entry.IsNull())
                continue;
            for (const std::string& value : entry.Get()->Values())
                candidates.push_back(fromUtf8(value));
        }
        return candidates;
    }

private:
    opencc::SimpleConverter simplifiedToTaiwan_;
    opencc::SimpleConverter traditionalToTaiwan_;
    std::vector<opencc::MarisaDictPtr> dictionaries_;
};

class Big5Forms {
public:
    Big5Forms(UConverter* big5, const OpenCc& openCc, icu::Transliterator& toTraditional)
        : big5_(big5), openCc_(openCc), toTraditional_(toTraditional)
    {
    }

    // The code page 950 code of the character or of its first traditional
    // form that has one.
    std::optional<std::uint16_t> codeOf(const icu::UnicodeString& character) const
    {
        if (const auto own = encodeBig5(big5_, character))
            return own;
        std::vector<icu::UnicodeString> candidates = {openCc_.toTaiwan(character),
                                                      openCc_.traditionalToTaiwan(character)};
        for (icu::UnicodeString& candidate : openCc_.dictionaryCandidates(character))
            candidates.push_back(std::move(candidate));
        icu::UnicodeString transliterated(character);
        toTraditional_.transliterate(transliterated);
        candidates.push_back(transliterated);
        for (const icu::UnicodeString& candidate : candidates) {
            if (const auto code = encodeBig5(big5_, candidate))
                return code;
        }
        return std::nullopt;
    }

private:
    UConverter* big5_;
    const OpenCc& openCc_;
    icu::Transliterator& toTraditional_;
};

std::vector<std::uint8_t> buildTable(UConverter* gbk, const Big5Forms& forms)
{
    std::vector<std::uint8_t> table;
    table.reserve(24066 * 4);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::uint16_t unit = decodeGbk(gbk, std::uint8_t(lead), std::uint8_t(trail));
            const std::uint16_t big5 =
                unit != 0 ? forms.codeOf(icu::UnicodeString(UChar(unit))).value_or(big5Fallback)
                          : big5Fallback;
            const std::array<std::uint8_t, 4> record = {
                std::uint8_t(big5 & 0xFF), std::uint8_t(big5 >> 8), std::uint8_t(unit & 0xFF),
                std::uint8_t(unit >> 8)};
            table.insert(table.end(), record.begin(), record.end());
        }
    }
    return table;
}

bool writeFile(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(path);
        std::remove(path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OPENCC_DATA_DIR OUTPUT\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> table;
    {
        Converter gbk = openStrict("windows-936");
        Converter big5 = openStrict("windows-950");
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> toTraditional(
            icu::Transliterator::createInstance("Simplified-Traditional", UTRANS_FORWARD, status));
        if (!gbk || !big5 || U_FAILURE(status) || !toTraditional) {
            std::fprintf(stderr,
                         "%s: ICU lacks windows-936, windows-950 or Simplified-Traditional\n",
                         argv[0]);
            return 1;
        }
        try {
            const OpenCc openCc(argv[1]);
            table = buildTable(gbk.get(), Big5Forms(big5.get(), openCc, *toTraditional));
        } catch (const opencc::Exception& error) {
            std::fprintf(stderr, "%s: OpenCC: %s\n", argv[0], error.what());
            return 1;
        }
    }
    u_cleanup();
    return writeFile(argv[2], table) ? 0 : 1;
}
