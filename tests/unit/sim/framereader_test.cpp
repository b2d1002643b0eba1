/*
 * Feeds hex-written byte streams to a FrameReader and compares the events it gives back with the
 * exact list expected. A frame is FD, a two-byte length with the high byte first, then that many
 * bytes, beginning with a command. A reader keeps its place between calls to feed, so these tests
 * cover both what one call returns and what is carried over to the next. Bad input must give one
 * event and then leave the reader able to find the next FD.
 */
#include "chip/framereader.h"

#include <gtest/gtest.h>

using namespace ork::sim;
using Kind = ReaderEvent::Kind;

namespace ork::sim {
// GoogleTest looks for a printer in the namespace of the printed type, so this one has to stay in
// ork::sim with ReaderEvent.
void PrintTo(const ReaderEvent& e, std::ostream* os)
{
    *os << "{kind " << int(e.kind) << " value " << e.value << " frame "
        << e.frame.toHex(' ').constData() << "}";
}
} // namespace ork::sim

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

ReaderEvent frame(const char* bytes)
{
    return {Kind::Frame, hex(bytes), 0};
}

// A fault carries no bytes, only the value that was refused: the stray byte, the length or the
// command.
ReaderEvent fault(Kind kind, int value)
{
    return {kind, {}, value};
}

// A synthesis frame of `size` bytes in all, its text the letter a.
QByteArray synthesisFrame(int size)
{
    QByteArray f(size, 'a');
    // The length leaves out the FD and its own two bytes: 4096 bytes in all give 4093, written 0F
    // FD. The size must be at least 5 for the writes below to stay inside the array.
    const int length = size - 3;
    f[0] = char(0xFD);
    f[1] = char(length >> 8);
    f[2] = char(length & 0xFF);
    f[3] = 0x01;
    f[4] = 0x01;
    return f;
}

} // namespace

struct ReaderCase {
    const char* name;
    const char* stream;
    std::vector<ReaderEvent> expected;
};

class FrameReaderFaults : public testing::TestWithParam<ReaderCase> {};

TEST_P(FrameReaderFaults, OneEventPerFaultThenTheNextFrame)
{
    FrameReader reader;
    const QList<ReaderEvent> events = reader.feed(hex(GetParam().stream));
    EXPECT_EQ(std::vector<ReaderEvent>(events.begin(), events.end()), GetParam().expected);
    // Each stream ends on a frame's last byte, so nothing may be left pending.
    EXPECT_FALSE(reader.inFrame());
}

// After a fault the search goes on from the byte behind the refused FD, not from where the frame
// would have ended. In FD FD 00 01 02 the first header reads the length FD00, which is refused,
// and the second FD then starts a good frame.
INSTANTIATE_TEST_SUITE_P(
    Streams, FrameReaderFaults,
    testing::Values(
        ReaderCase{"control", "FD000102", {frame("FD000102")}},
        ReaderCase{"twoFramesBackToBack",
                   "FD000121FD0006010141424344",
                   {frame("FD000121"), frame("FD0006010141424344")}},
        ReaderCase{"junkBeforeAFrameIsOneFault",
                   "123456FD000102",
                   {fault(Kind::NoHeader, 0x12), frame("FD000102")}},
        ReaderCase{"junkAfterAFrame",
                   "FD00010200FD000103",
                   {frame("FD000102"), fault(Kind::NoHeader, 0x00), frame("FD000103")}},
        ReaderCase{"lengthZero", "FD0000FD000102", {fault(Kind::BadLength, 0), frame("FD000102")}},
        ReaderCase{"lengthOver4093IsRefusedAndItsBodySkipped",
                   "FD0FFE0101414243FD000104",
                   {fault(Kind::BadLength, 4094), frame("FD000104")}},
        ReaderCase{"unknownCommand",
                   "FD00039901FD000102",
                   {fault(Kind::UnknownCommand, 0x99), frame("FD000102")}},
        // A doubled header: the second FD starts the frame.
        ReaderCase{"resyncFindsAHeaderInsideTheLengthBytes",
                   "FDFD000102",
                   {fault(Kind::BadLength, 0xFD00), frame("FD000102")}},
        ReaderCase{"resyncFindsAHeaderInTheCommandByte",
                   "FD0001FD000121",
                   {fault(Kind::UnknownCommand, 0xFD), frame("FD000121")}},
        ReaderCase{"aHeaderByteInsideAFrameIsJustData",
                   "FD000501014AFD42FD000102",
                   {frame("FD000501014AFD42"), frame("FD000102")}}),
    [](const testing::TestParamInfo<ReaderCase>& row) { return row.param.name; });

TEST(FrameReader, LongestFrameIsTakenAndOneByteMoreIsNot)
{
    FrameReader reader;
    const QByteArray longest = synthesisFrame(4096);
    EXPECT_EQ(reader.feed(longest), (QList<ReaderEvent>{{Kind::Frame, longest, 0}}));
    // The length is now 4094, one too many. The rest holds no FD, so it is skipped without a
    // second event.
    EXPECT_EQ(reader.feed(synthesisFrame(4097)),
              (QList<ReaderEvent>{fault(Kind::BadLength, 4094)}));
}

TEST(FrameReader, ReassemblesTheSameEventsWhereverTheStreamIsCut)
{
    const QByteArray stream = hex("FD000102"
                                  "FD000A010141BACFB3C95B76355D"
                                  "77FD0000"
                                  "FD00039901"
                                  "FDFD000121"
                                  "FD0006310FBACFB3C9"
                                  "FD00023221");
    FrameReader whole;
    const QList<ReaderEvent> expected = whole.feed(stream);
    // Stops here if the uncut stream gives the wrong number of events, since all the comparisons
    // below rest on this list.
    ASSERT_EQ(expected.size(), 9);

    // The cut runs from 1 to size - 1, so both halves hold at least one byte, and a fresh reader
    // keeps one cut from affecting the next.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        FrameReader reader;
        QList<ReaderEvent> events = reader.feed(stream.first(cut));
        events += reader.feed(stream.sliced(cut));
        EXPECT_EQ(events, expected) << "cut at " << cut;
    }
    FrameReader byteByByte;
    QList<ReaderEvent> events;
    for (const char byte : stream)
        events += byteByByte.feed(QByteArrayView(&byte, 1));
    EXPECT_EQ(events, expected);
}

TEST(FrameReader, TheBenchsTwoWritesOfALongFrameMakeOneFrame)
{
    const QByteArray longest = synthesisFrame(4096);
    FrameReader reader;
    EXPECT_TRUE(reader.feed(longest.first(2000)).isEmpty());
    EXPECT_TRUE(reader.inFrame());
    // The size is known from the length bytes alone: 4093 + 3, though only 2000 bytes have come.
    EXPECT_EQ(reader.announcedSize(), 4096);
    EXPECT_EQ(reader.feed(longest.sliced(2000)), (QList<ReaderEvent>{{Kind::Frame, longest, 0}}));
}

TEST(FrameReader, ResyncDropsAPartialFrameAndSkipsSilentlyToTheNextHeader)
{
    FrameReader reader;
    // The length 0x10 announces 19 bytes in all and six are here, so the reader waits.
    EXPECT_TRUE(reader.feed(hex("FD0010010141")).isEmpty());
    reader.resync();
    EXPECT_FALSE(reader.inFrame());
    // Without the resync, 42 43 would be taken as more of the old frame's text.
    EXPECT_EQ(reader.feed(hex("4243FD000102")), QList<ReaderEvent>{frame("FD000102")});
}
