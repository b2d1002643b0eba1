// The virtual board's frame reader and chip model on arbitrary byte streams,
// cut at arbitrary points: the same events wherever the cuts fall, every
// frame consistent with its length field, and only the chip's answer bytes out.

#include "chip/chipmodel.h"
#include "chip/framereader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace ork::sim;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkFrame(const ReaderEvent& event)
{
    if (event.kind != ReaderEvent::Kind::Frame)
        return;
    const QByteArray& f = event.frame;
    require(f.size() >= 4 && quint8(f[0]) == frameHeader);
    const int length = (quint8(f[1]) << 8) | quint8(f[2]);
    require(length >= 1 && length <= maxLengthField && f.size() == length + 3);
    require(isKnownCommand(quint8(f[3])));
}

bool isAnswerByte(char byte)
{
    switch (quint8(byte)) {
    case reply::received:
    case reply::failed:
    case reply::ready:
    case reply::speaking:
    case reply::idle:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how many piece sizes follow; they cut the rest of
    // the input, over and over, and time passes between the pieces.
    const std::size_t cuts = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::vector<int> pieces(data + 1, data + 1 + cuts);
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1 + cuts),
                                qsizetype(size - 1 - cuts));

    FrameReader whole;
    const QList<ReaderEvent> expected = whole.feed(stream);
    for (const ReaderEvent& event : expected)
        checkFrame(event);

    FrameReader reader;
    QList<ReaderEvent> events;
    ChipModel chip;
    QByteArray answers = chip.powerUp(SimTime(0));
    SimTime now{0};
    for (qsizetype at = 0, i = 0; at < stream.size(); ++i) {
        const int piece = pieces.empty() ? int(stream.size()) : std::max(1, pieces[i % cuts]);
        const QByteArrayView bytes =
            stream.sliced(at, std::min(qsizetype(piece), stream.size() - at));
        events += reader.feed(bytes);
        answers += chip.receive(bytes, now);
        now += SimTime(piece * 8);
        at += bytes.size();
    }
    if (const std::optional<SimTime> next = chip.nextDeadline())
        answers += chip.advanceTo(*next);
    require(events == expected);
    require(std::all_of(answers.begin(), answers.end(), isAnswerByte));
    return 0;
}
