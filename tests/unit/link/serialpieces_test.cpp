/*
 * Checks that a frame is split for the serial port into a first write of at most 2000 bytes and
 * one more for the rest, with no byte lost or moved.
 */
#include "link/serialpieces.h"

#include <gtest/gtest.h>

#include <utility>

using namespace ork;

TEST(SerialPieces, FramesAbove2000BytesGoInTwoWritesThatJoinToTheFrame)
{
    // The second write has no 2000-byte limit: 4096 gives 2000 and 2096, not three writes.
    const std::pair<qsizetype, QList<qsizetype>> table[] = {
        {4, {4}}, {2000, {2000}}, {2001, {2000, 1}}, {4095, {2000, 2095}}, {4096, {2000, 2096}}};
    for (const auto& [frameSize, writes] : table) {
        QByteArray frame(frameSize, '\0');
        for (qsizetype i = 0; i < frameSize; ++i)
            frame[i] = char(i * 7);
        const QList<QByteArray> pieces = serialPieces(frame);
        QList<qsizetype> sizes;
        for (const QByteArray& piece : pieces)
            sizes << piece.size();
        EXPECT_EQ(sizes, writes) << frameSize;
        EXPECT_EQ(pieces.join(), frame) << frameSize;
    }
}
