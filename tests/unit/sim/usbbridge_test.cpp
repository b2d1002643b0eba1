// The virtual USB bridge against the bench's own report layout: whatever the
// bench cuts a frame into, the bridge must put back together byte for byte,
// acknowledging each full piece, and describe itself so the bench reads the
// report lengths it has.

#include "board/usbbridge.h"
#include "link/hiddescriptor.h"
#include "link/usblink.h"

#include <gtest/gtest.h>

using namespace ork::sim;
using namespace std::chrono_literals;

namespace {

// Byte i is 7i + 3 modulo 256: 3, 10, 17 and so on. The values repeat only after 256 bytes, so
// neighbouring pieces differ and a lost or swapped one shows.
QByteArray patternFrame(int size)
{
    QByteArray frame(size, '\0');
    for (int i = 0; i < size; ++i)
        frame[i] = char((i * 7 + 3) & 0xFF);
    return frame;
}

// A synthesis frame of `textBytes` letters in GBK.
QByteArray synthesisFrame(int textBytes)
{
    // The length counts the two bytes 01 01 as well as the text, so the whole frame is textBytes +
    // 5 bytes long.
    const int length = textBytes + 2;
    QByteArray frame;
    frame.append(char(0xFD)).append(char(length >> 8)).append(char(length & 0xFF));
    frame.append(char(0x01)).append(char(0x01)).append(QByteArray(textBytes, 'A'));
    return frame;
}

// A full piece carries 31 bytes of the frame, so fullPieces is frameSize / 31 rounded down: 100
// gives 3, with 7 bytes left for the last piece.
struct ReassemblyCase {
    const char* name;
    int frameSize;
    int fullPieces;
};

class BridgeReassembly : public testing::TestWithParam<ReassemblyCase> {};

// The bench's own cutter makes the reports, so both sides are held to one layout. The frame may
// appear only with the last report, and the bridge must see a full piece exactly where the bench
// waits for an acknowledgement.
TEST_P(BridgeReassembly, givesBackTheFrameTheBenchCutAndAsksForEachAcknowledgement)
{
    const ReassemblyCase c = GetParam();
    const QByteArray frame = patternFrame(c.frameSize);
    const QList<ork::UsbOutputReport> reports = ork::usbOutputReports(frame);
    BridgeReassembler bridge;
    int fullPieces = 0;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const BridgeReassembler::Step step = bridge.take(reports[i].bytes);
        EXPECT_EQ(step.fullPiece, reports[i].awaitsAcknowledgement) << "report " << i;
        fullPieces += step.fullPiece ? 1 : 0;
        const bool last = i == reports.size() - 1;
        // Has to be an ASSERT: the lines below read the optional, which must not be empty then.
        ASSERT_EQ(step.frame.has_value(), last) << "report " << i;
        if (last) {
            EXPECT_EQ(*step.frame, frame);
            EXPECT_EQ(step.reports, reports.size());
        }
    }
    EXPECT_EQ(fullPieces, c.fullPieces);
}

// At 30 bytes one last piece is enough. At 31 the only piece is full, so an empty last piece must
// follow to end the frame.
INSTANTIATE_TEST_SUITE_P(FrameSizes, BridgeReassembly,
                         testing::Values(ReassemblyCase{"oneByteShortForm", 1, 0},
                                         ReassemblyCase{"threeBytesShortForm", 3, 0},
                                         ReassemblyCase{"controlFrameAsLastPiece", 4, 0},
                                         ReassemblyCase{"thirtyBytesInOneLastPiece", 30, 0},
                                         ReassemblyCase{"thirtyOneBytesThenEmptyLastPiece", 31, 1},
                                         ReassemblyCase{"sixtyTwoBytes", 62, 2},
                                         ReassemblyCase{"hundredBytes", 100, 3},
                                         ReassemblyCase{"usbSynthesisLimit", 517, 16},
                                         ReassemblyCase{"longestFrame", 4096, 132}),
                         [](const testing::TestParamInfo<ReassemblyCase>& row) {
                             return row.param.name;
                         });

TEST(BridgeReassembler, ignoresReportsOfOtherLengthsAndLosesPiecesWhenUnplugged)
{
    // 40 bytes make a full piece of 31 and a last one of 9.
    const QList<ork::UsbOutputReport> reports = ork::usbOutputReports(patternFrame(40));
    ASSERT_EQ(reports.size(), 2);
    BridgeReassembler bridge;
    // A report of the wrong length changes nothing and returns an empty step.
    EXPECT_EQ(bridge.take(QByteArray(65, '\0')), BridgeReassembler::Step{});
    EXPECT_TRUE(bridge.take(reports[0].bytes).fullPiece);
    bridge.reset();
    const BridgeReassembler::Step step = bridge.take(reports[1].bytes);
    ASSERT_TRUE(step.frame);
    // The reset dropped the first 31 bytes, so the last piece comes out as a frame of its own, 9
    // bytes long, and the report count starts again at 1.
    EXPECT_EQ(*step.frame, patternFrame(40).mid(31));
    EXPECT_EQ(step.reports, 1);
}

// A short frame fits in one report and is handed over at once, while the pieces already collected
// stay in place. It is not counted with them either: the longer frame still reports 2.
TEST(BridgeReassembler, aShortFrameBetweenPiecesLeavesTheLongerFrameWhole)
{
    const QByteArray frame = patternFrame(40);
    const QList<ork::UsbOutputReport> pieces = ork::usbOutputReports(frame);
    BridgeReassembler bridge;
    bridge.take(pieces[0].bytes);
    const BridgeReassembler::Step nested = bridge.take(ork::usbOutputReports("\x01\x02")[0].bytes);
    ASSERT_TRUE(nested.frame);
    EXPECT_EQ(*nested.frame, QByteArray("\x01\x02"));
    const BridgeReassembler::Step last = bridge.take(pieces[1].bytes);
    ASSERT_TRUE(last.frame);
    EXPECT_EQ(*last.frame, frame);
    EXPECT_EQ(last.reports, 2);
}

TEST(VirtualBridge, acknowledgesEveryFullPieceThenTheChipAnswersTheFrame)
{
    VirtualBridge bridge;
    QByteArray sent;
    // 512 letters make a frame of 517 bytes: 16 full pieces and 21 bytes more.
    for (const ork::UsbOutputReport& report : ork::usbOutputReports(synthesisFrame(512)))
        sent += bridge.take(report.bytes, 10ms).bytes;
    // Order matters as well as number: the chip can answer only after the last piece has completed
    // the frame, so its byte follows the 16 acknowledgements.
    EXPECT_EQ(sent,
              QByteArray(16, char(bridge::acknowledgement)) + QByteArray(1, char(reply::received)));
    EXPECT_TRUE(bridge.chip().isSpeaking());

    // The end of speech comes as the chip's own answer.
    const std::optional<SimTime> end = bridge.nextDeadline();
    // Time moves only when the test passes it in, so the end of speech is reached by advancing to
    // the deadline, without waiting.
    ASSERT_TRUE(end);
    EXPECT_EQ(bridge.advanceTo(*end), QByteArray(1, char(reply::idle)));
}

TEST(VirtualBridge, describesItsReportsSoTheBenchReadsTheirLengths)
{
    // Each parsed length is one more than the size given: 32 becomes 33 and 64 becomes 65.
    EXPECT_EQ(ork::parseReportDescriptor(bridgeReportDescriptor(32, 32)),
              (ork::HidReportLayout{{33, 33}, false}));
    EXPECT_EQ(ork::parseReportDescriptor(bridgeReportDescriptor(32, 64)),
              (ork::HidReportLayout{{33, 65}, false}));
    // The answer byte comes first and zeros fill the report up to its 32 bytes.
    const QByteArray input = bridgeInputReport(0x41, 32);
    EXPECT_EQ(input, QByteArray(1, '\x41') + QByteArray(31, '\0'));
}

} // namespace
