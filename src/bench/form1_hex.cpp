#include "bench/form1.h"

#include "bench/core/crlftext.h"
#include "bench/core/hexframe.h"
#include "ui_Form1.h"

namespace {
const QString tooLongMessage =
    QStringLiteral("发送编码太长：最多32767个字符（每个换行算2个字符），本次未发送");
} // namespace

void Form1::Command29_Click()
{
    sendTypedHexFrame(false);
}
void Form1::Command30_Click()
{
    sendTypedHexFrame(true);
}

void Form1::sendTypedHexFrame(bool addSynthesisHeader)
{
    const ork::HexParseResult parsed = ork::parseHexFrame(ork::toCrLf(ui->Text5->toPlainText()));
    switch (parsed.status) {
    case ork::HexParseResult::Status::Empty:
        return;
    case ork::HexParseResult::Status::NotHex:
        showMessage(ork::messages::notHex);
        return;
    case ork::HexParseResult::Status::TooLong:
        showMessage(tooLongMessage);
        return;
    case ork::HexParseResult::Status::Bytes:
        break;
    }
    // Combo5 is a drop-down list, so it always has a chosen entry 0 to 4.
    state.txFrame = addSynthesisHeader
                        ? ork::hexFrameWithHeader(parsed.bytes, quint8(ui->Combo5->currentIndex()))
                        : parsed.bytes;
    sendFrame(state.txFrame);
}
