#include "board/usbbridge.h"

namespace ork::sim {

namespace {

// Short items of a HID report descriptor: tag/type/size byte, then data.
void item(QByteArray& out, quint8 prefix, quint32 value, int size)
{
    out.append(char(prefix | (size == 4 ? 3 : size)));
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void reportItems(QByteArray& out, int bytes, quint8 mainItem)
{
    item(out, 0x08, 0x01, 1);           // Usage (vendor 1)
    item(out, 0x14, 0x00, 1);           // Logical Minimum 0
    item(out, 0x24, 0xFF, 2);           // Logical Maximum 255
    item(out, 0x74, 8, 1);              // Report Size 8 bits
    item(out, 0x94, quint32(bytes), 1); // Report Count
    item(out, mainItem, 0x02, 1);       // Data, Variable, Absolute
}

} // namespace

QByteArray bridgeReportDescriptor(int inputBytes, int outputBytes)
{
    QByteArray out;
    item(out, 0x04, 0xFF00, 2); // Usage Page (vendor defined)
    item(out, 0x08, 0x01, 1);   // Usage 1
    item(out, 0xA0, 0x01, 1);   // Collection (Application)
    reportItems(out, inputBytes, 0x80);
    reportItems(out, outputBytes, 0x90);
    out.append(char(0xC0)); // End Collection
    return out;
}

QByteArray bridgeInputReport(quint8 byte, int inputBytes)
{
    QByteArray report(qMax(inputBytes, 1), '\0');
    report[0] = char(byte);
    return report;
}

BridgeReassembler::Step BridgeReassembler::take(QByteArrayView report)
{
    Step step;
    if (report.size() != bridge::reportBytes + 1)
        return step;
    const auto marker = quint8(report[1]);
    if (marker == bridge::fullPieceMarker) {
        partial_ += report.sliced(2, bridge::fullPieceBytes).toByteArray();
        step.fullPiece = true;
        return step;
    }
    if (marker == bridge::lastPieceMarker) {
        const int count = qMin(int(quint8(report[2])), bridge::lastPieceMaximum);
        step.frame = partial_ + report.sliced(3, count).toByteArray();
        // Every full piece before this one holds the same number of bytes.
        step.reports = int(partial_.size() / bridge::fullPieceBytes) + 1;
        reset();
        return step;
    }
    // The short form carries no count: its frame ends at the padding. It
    // stands alone; pieces of a longer frame stay where they are.
    QByteArray frame = report.sliced(1, bridge::shortFrameMaximum).toByteArray();
    while (frame.endsWith('\0'))
        frame.chop(1);
    step.frame = frame;
    step.reports = 1;
    return step;
}

void BridgeReassembler::reset()
{
    partial_.clear();
}

VirtualBridge::Reply VirtualBridge::take(QByteArrayView outputReport, SimTime now)
{
    Reply reply;
    reply.step = reassembler_.take(outputReport);
    if (reply.step.fullPiece)
        reply.bytes.append(char(bridge::acknowledgement));
    if (reply.step.frame)
        reply.bytes += chip_.receive(*reply.step.frame, now);
    else
        reply.bytes += chip_.advanceTo(now);
    return reply;
}

} // namespace ork::sim
