// The cut, the encoder and the text frames on arbitrary text (lone and
// paired surrogates, U+0000, U+FFFF) with arbitrary, often truncated, code
// table bytes or the built table file.
#include "core/cacheframes.h"
#include "link/serialpieces.h"
#include "protocol/commandframe.h"
#include "synthesis/codetablefile.h"
#include "synthesis/synthesisframe.h"
#include "synthesis/textencoder.h"

#include "../support/testbytes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void requireWholeFrame(const QByteArray& frame)
{
    require(frame.size() >= 4 && quint8(frame[0]) == ork::frameHeader);
    require(lengthField(frame) == frame.size() - 3);
}

QString builtCodeTable()
{
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return QString::fromStdString((folder / "GBKToBig5AndUnicode.dat").string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // 5 is no encoding of Combo5; it must still not break the counts.
    const auto encoding = ork::TextEncoding(input.ConsumeIntegralInRange<int>(0, 5));
    int budget = ork::serialTextBudget;
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        break;
    case 1:
        budget = ork::usbTextBudget;
        break;
    default:
        budget = input.ConsumeIntegralInRange<int>(0, 40);
    }
    const bool useBuiltTable = input.ConsumeBool();
    const std::vector<char> tableBytes = input.ConsumeBytes<char>(
        input.ConsumeIntegralInRange<size_t>(0, size_t(ork::codeTableFileSize)));
    const std::vector<uint8_t> units = input.ConsumeRemainingBytes<uint8_t>();
    QString text(qsizetype(units.size() / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(units[2 * i] | units[2 * i + 1] << 8));

    std::unique_ptr<ork::CodeTable> table;
    if (useBuiltTable)
        table = std::make_unique<ork::CodeTableFile>(builtCodeTable());
    else
        table = std::make_unique<ork::CodeTableBytes>(
            QByteArrayView(tableBytes.data(), qsizetype(tableBytes.size())));

    const ork::TextCut cut = ork::cutToBudget(text, encoding, budget);
    require(cut.length >= 0 && cut.length <= text.size());
    require(cut.keptBytes >= 0 && cut.keptBytes <= budget && cut.countedBytes >= cut.keptBytes);
    if (cut.length < text.size()) {
        require(cut.countedBytes > budget);
        // Never half a surrogate pair or half a line break.
        if (cut.length > 0) {
            const QChar last = text[cut.length - 1];
            const QChar next = text[cut.length];
            require(!(last.isHighSurrogate() && next.isLowSurrogate()));
            require(!(last == u'\r' && next == u'\n'));
        }
    } else {
        require(cut.countedBytes == cut.keptBytes);
    }

    const QByteArray kept =
        ork::encodeText(QStringView(text).first(cut.length), encoding, budget, table.get());
    // A Big5 character whose record holds no code goes out as one "?".
    if (encoding == ork::TextEncoding::Big5)
        require(kept.size() <= cut.keptBytes);
    else
        require(kept.size() == cut.keptBytes);
    // No table, however damaged, puts a NUL byte into Big5 text.
    if (encoding == ork::TextEncoding::Big5 && !text.contains(QChar(0)))
        require(!kept.contains('\0'));
    require(ork::encodeText(text, encoding, budget, table.get()) == kept);

    const QByteArray synthesis = ork::synthesisFrame(encoding, kept);
    requireWholeFrame(synthesis);
    const QList<QByteArray> pieces = ork::serialPieces(synthesis);
    require(pieces.join() == synthesis);
    require(pieces.size() == (synthesis.size() > ork::serialPieceBytes ? 2 : 1));
    require(pieces.first().size() <= ork::serialPieceBytes);

    requireWholeFrame(ork::cacheStoreFrame(int(size % 17), kept));
    const QByteArray play = ork::cachePlayFrame(int(size % 16), encoding);
    requireWholeFrame(play);
    require(play.size() == 5);
    return 0;
}
