// Writes GBKToBig5AndUnicode.dat: one 4-byte record for every two-byte code
// page 936 code (lead 81..FE, trail 40..FE), the Big5 code then the UTF-16
// code unit of the character, both little-endian.
//
// A character goes out in its Taiwan standard form (OpenCC's s2tw, one
// character at a time) when that form has a two-byte code page 950 code: a
// simplified character with a rare Big5 code of its own (气, 机) is read in
// Taiwan as its traditional form. Else it keeps its own code page 950 code.
// Else it takes the first of these forms that has one: the Taiwan form of it
// read as a traditional variant (t2tw), every candidate of OpenCC's character
// dictionaries, ICU's Simplified-Traditional transliteration, and Unihan's
// variants of the same character (kCompatibilityVariant, kZVariant,
// kTraditionalVariant, and theirs in turn), which bring GBK's glyph variants
// (値, 郞) to their standard form, then Unihan's semantic variants
// (kSemanticVariant, kSpecializedSemanticVariant: 伱 as 你, 亊 as 事), and
// last what code page 950 itself maps the character to one way (☉ as ⊙). The
// contents come from ICU's converters, OpenCC's data and Unihan alone, so
// every build writes the same bytes.
//
// Usage: gencodetable OPENCC_DATA_DIR OUTPUT UNIHAN_FILE...
// (each Unihan file plain text or bzip2-compressed)
#include <opencc/DictEntry.hpp>
#include <opencc/Exception.hpp>
#include <opencc/MarisaDict.hpp>
#include <opencc/SimpleConverter.hpp>
#include <unicode/translit.h>
#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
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

// Unihan's fields whose values are the same character written another way,
// then those whose values mean the same (the semantic variants), which are
// tried only when none of the first has a code.
constexpr std::array unihanVariantFields = {
    "kCompatibilityVariant",       "kZVariant", "kTraditionalVariant", "kSemanticVariant",
    "kSpecializedSemanticVariant",
};
constexpr std::size_t firstSemanticField = 3;

// How many variant-of-a-variant steps are followed: a compatibility
// ideograph leads to a GBK glyph variant, which leads to the standard form.
constexpr int unihanVariantDepth = 3;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

enum class Mappings { RoundTrip, WithFallbacks };

Converter openStrict(const char* name, Mappings mappings = Mappings::RoundTrip)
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
    ucnv_setFallback(converter.get(), mappings == Mappings::WithFallbacks);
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

// The whole contents of a plain or bzip2-compressed text file.
std::string readMaybeCompressed(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error(path + ": cannot open");
    std::string raw;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        raw.append(buffer, got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError)
        throw std::runtime_error(path + ": read error");
    if (raw.compare(0, 3, "BZh") != 0)
        return raw;

    bz_stream stream = {};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        throw std::runtime_error(path + ": bzip2 unavailable");
    std::string text;
    stream.next_in = raw.data();
    stream.avail_in = unsigned(raw.size());
    int status = BZ_OK;
    while (status == BZ_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = BZ2_bzDecompress(&stream);
        text.append(buffer, sizeof buffer - stream.avail_out);
        if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // input ended before the stream did
    }
    BZ2_bzDecompressEnd(&stream);
    if (status != BZ_STREAM_END)
        throw std::runtime_error(path + ": damaged bzip2 data");
    return text;
}

// Unihan's variant fields: for each code point, the code points of the
// same character written another way, in the order the fields list them.
class UnihanVariants {
public:
    explicit UnihanVariants(const std::vector<std::string>& paths)
    {
        RankedVariants ranked;
        for (const std::string& path : paths)
            read(path, ranked);
        // Fields in unihanVariantFields order whatever order the files come in.
        for (auto& [from, list] : ranked) {
            std::stable_sort(list.begin(), list.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [rank, to] : list)
                (rank < firstSemanticField ? variants_ : semanticVariants_)[from].push_back(to);
        }
        if (variants_.empty() || semanticVariants_.empty())
            throw std::runtime_error("no Unihan variant found in the files given");
    }

    // The characters of the same meaning, kSemanticVariant first.
    std::vector<UChar32> semanticVariantsOf(UChar32 codePoint) const
    {
        const auto entry = semanticVariants_.find(codePoint);
        return entry == semanticVariants_.end() ? std::vector<UChar32>{} : entry->second;
    }

    // Every variant within unihanVariantDepth steps, nearest first.
    std::vector<UChar32> variantsOf(UChar32 codePoint) const
    {
        std::vector<UChar32> found;
        std::set<UChar32> seen = {codePoint};
        std::vector<UChar32> step = {codePoint};
        for (int depth = 0; depth < unihanVariantDepth && !step.empty(); ++depth) {
            std::vector<UChar32> next;
            for (const UChar32 from : step) {
                const auto entry = variants_.find(from);
                if (entry == variants_.end())
                    continue;
                for (const UChar32 to : entry->second) {
                    if (seen.insert(to).second) {
                        found.push_back(to);
                        next.push_back(to);
                    }
                }
            }
            step = std::move(next);
        }
        return found;
    }

private:
    // Each variant with the rank of its field in unihanVariantFields.
    using RankedVariants = std::map<UChar32, std::vector<std::pair<std::size_t, UChar32>>>;

    // Lines read "U+5024<TAB>kZVariant<TAB>U+503C U+...", a value perhaps
    // followed by "<" and its sources.
    static void read(const std::string& path, RankedVariants& ranked)
    {
        std::istringstream lines(readMaybeCompressed(path));
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, 2, "U+") != 0)
                continue;
            const std::size_t tab1 = line.find('\t');
            const std::size_t tab2 = line.find('\t', tab1 + 1);
            if (tab1 == std::string::npos || tab2 == std::string::npos)
                continue;
            const std::string field = line.substr(tab1 + 1, tab2 - tab1 - 1);
            std::size_t rank = 0;
            while (rank < unihanVariantFields.size() && field != unihanVariantFields[rank])
                ++rank;
            if (rank == unihanVariantFields.size())
                continue;
            const UChar32 from = UChar32(std::stoul(line.substr(2, tab1 - 2), nullptr, 16));
            std::istringstream values(line.substr(tab2 + 1));
            for (std::string value; values >> value;) {
                if (value.compare(0, 2, "U+") != 0)
                    continue;
                const UChar32 to = UChar32(std::stoul(value.substr(2), nullptr, 16));
                if (to != from)
                    ranked[from].push_back({rank, to});
            }
        }
    }

    std::map<UChar32, std::vector<UChar32>> variants_;
    std::map<UChar32, std::vector<UChar32>> semanticVariants_;
};

class Big5Forms {
public:
    Big5Forms(UConverter* big5, UConverter* big5Fallbacks, const OpenCc& openCc,
              icu::Transliterator& toTraditional, const UnihanVariants& unihan)
        : big5_(big5), big5Fallbacks_(big5Fallbacks), openCc_(openCc),
          toTraditional_(toTraditional), unihan_(unihan)
    {
    }

    // The code page 950 code of the character's Taiwan form, else of the
    // character, else of its first other form that has one.
    std::optional<std::uint16_t> codeOf(const icu::UnicodeString& character) const
    {
        if (const auto taiwan = encodeBig5(big5_, openCc_.toTaiwan(character)))
            return taiwan;
        if (const auto own = encodeBig5(big5_, character))
            return own;
        std::vector<icu::UnicodeString> candidates = {openCc_.traditionalToTaiwan(character)};
        for (icu::UnicodeString& candidate : openCc_.dictionaryCandidates(character))
            candidates.push_back(std::move(candidate));
        icu::UnicodeString transliterated(character);
        toTraditional_.transliterate(transliterated);
        candidates.push_back(transliterated);
        for (const UChar32 variant : unihan_.variantsOf(character.char32At(0)))
            candidates.push_back(icu::UnicodeString(variant));
        for (const icu::UnicodeString& candidate : candidates) {
            if (const auto code = encodeBig5(big5_, candidate))
                return code;
        }
        for (const UChar32 variant : unihan_.semanticVariantsOf(character.char32At(0))) {
            if (const auto code = encodeBig5(big5_, icu::UnicodeString(variant)))
                return code;
        }
        // Symbols code page 950 writes with a neighbour of theirs (☉ as ⊙).
        return encodeBig5(big5Fallbacks_, character);
    }

private:
    UConverter* big5_;
    UConverter* big5Fallbacks_;
    const OpenCc& openCc_;
    icu::Transliterator& toTraditional_;
    const UnihanVariants& unihan_;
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
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OPENCC_DATA_DIR OUTPUT UNIHAN_FILE...\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> table;
    {
        Converter gbk = openStrict("windows-936");
        Converter big5 = openStrict("windows-950");
        Converter big5Fallbacks = openStrict("windows-950", Mappings::WithFallbacks);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> toTraditional(
            icu::Transliterator::createInstance("Simplified-Traditional", UTRANS_FORWARD, status));
        if (!gbk || !big5 || !big5Fallbacks || U_FAILURE(status) || !toTraditional) {
            std::fprintf(stderr,
                         "%s: ICU lacks windows-936, windows-950 or Simplified-Traditional\n",
                         argv[0]);
            return 1;
        }
        try {
            const OpenCc openCc(argv[1]);
            const UnihanVariants unihan(std::vector<std::string>(argv + 3, argv + argc));
            table = buildTable(gbk.get(), Big5Forms(big5.get(), big5Fallbacks.get(), openCc,
                                                    *toTraditional, unihan));
        } catch (const opencc::Exception& error) {
            std::fprintf(stderr, "%s: OpenCC: %s\n", argv[0], error.what());
            return 1;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: Unihan: %s\n", argv[0], error.what());
            return 1;
        }
    }
    u_cleanup();
    return writeFile(argv[2], table) ? 0 : 1;
}
