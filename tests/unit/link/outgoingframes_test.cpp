#include "link/outgoingframes.h"
#include "link/qtserialport.h"

#include <gtest/gtest.h>

using namespace ork;
using namespace std::chrono_literals;

namespace {

QByteArray frameOf(int size, char command)
{
    QByteArray frame(size, 'x');
    frame[0] = '\xFD';
    frame[1] = char((size - 3) >> 8);
    frame[2] = char((size - 3) & 0xFF);
    frame[3] = command;
    return frame;
}

} // namespace

TEST(OutgoingFrames, BytesHandedOnLeaveTheFramesInOrder)
{
    OutgoingFrames queue;
    queue.queued(frameOf(4095, '\x01'));
    queue.queued(frameOf(4095, '\x01'));
    queue.queued(QByteArray("\xFD\x00\x01\x02", 4));
    queue.stillHeld(3095 + 4);
    EXPECT_EQ(queue.pendingBytes(), 3095 + 4);
    const QList<UnsentFrame> expected{{QByteArray("\xFD\x0F\xFC\x01", 4), 4095, 3095},
                                      {QByteArray("\xFD\x00\x01\x02", 4), 4, 4}};
    EXPECT_EQ(queue.unsent(), expected);
}

TEST(OutgoingFrames, ThePiecesOfALongFrameAreOneFrame)
{
    const QByteArray frame = frameOf(4095, '\x01');
    OutgoingFrames queue;
    queue.queued(frame.first(2000));
    queue.queued(frame.sliced(2000), FramePart::Continuation);
    queue.queued(frame.first(2000));
    queue.stillHeld(4095 + 2000 - 3000);
    const QList<UnsentFrame> expected{{frame.first(4), 4095, 1095}, {frame.first(4), 2000, 2000}};
    EXPECT_EQ(queue.unsent(), expected);

    // The first piece has wholly left before the second is written.
    OutgoingFrames handedAtOnce;
    handedAtOnce.queued(frame.first(2000));
    handedAtOnce.stillHeld(0);
    handedAtOnce.queued(frame.sliced(2000), FramePart::Continuation);
    EXPECT_EQ(handedAtOnce.unsent(), (QList<UnsentFrame>{{frame.first(4), 4095, 2095}}));
}

TEST(OutgoingFrames, BytesTheDriverStillHoldsCountAsUnsent)
{
    OutgoingFrames queue;
    queue.queued(frameOf(100, '\x01'));
    queue.queued(frameOf(50, '\x01'));
    queue.stillHeld(0, 60);
    EXPECT_TRUE(queue.unsent(0).isEmpty());
    // The last 60 bytes sit in the driver: 10 of the first frame and all of the second.
    const QList<UnsentFrame> expected{{frameOf(100, '\x01').first(4), 100, 10},
                                      {frameOf(50, '\x01').first(4), 50, 50}};
    EXPECT_EQ(queue.unsent(60), expected);
}

// The long run's 100,000 frames must not pile up in the record.
TEST(OutgoingFrames, ALongRunKeepsOnlyWhatMayStillBeQueued)
{
    const QByteArray status("\xFD\x00\x01\x21", 4);
    OutgoingFrames queue;
    for (int i = 0; i < 100000; ++i) {
        queue.queued(status);
        queue.stillHeld(0, 6); // the driver holds the last frame and a half
    }
    // A driver that later reports more than it held then can't bring back
    // frames already gone.
    const QList<UnsentFrame> lastTwo{{status, 4, 2}, {status, 4, 4}};
    EXPECT_EQ(queue.unsent(1 << 20).size(), 2);
    EXPECT_EQ(queue.unsent(6), lastTwo);
    queue.queued(QByteArray("\xFD\x00\x01\x02", 4));
    queue.stillHeld(-1); // out of range: nothing is taken as held
    EXPECT_EQ(queue.pendingBytes(), 0);
    EXPECT_TRUE(queue.unsent().isEmpty());
    queue.clear();
    EXPECT_TRUE(queue.unsent(1 << 20).isEmpty());
}

TEST(DrainTimeLimit, LineTimeOfTheBytesPlusAMargin)
{
    struct Case {
        qint64 bytes;
        const char* settings;
        std::chrono::milliseconds limit;
    };
    const Case cases[] = {
        {0, "9600,N,8,1", 1000ms},
        {960, "9600,N,8,1", 2250ms},     // 10 bits a byte: 1 s on the line
        {40950, "115200,N,8,1", 5443ms}, // 3,555 ms on the line, a quarter more
        {1200, "9600,E,8,2", 2875ms},    // 12 bits a byte
        {1, "4800,N,8,1", 1003ms},       // 2.08 ms on the line rounds up
    };
    for (const Case& c : cases) {
        LineSettings settings;
        ASSERT_TRUE(parseLineSettings(QString::fromLatin1(c.settings), settings));
        EXPECT_EQ(drainTimeLimit(c.bytes, settings), c.limit) << c.bytes << " " << c.settings;
    }
}
