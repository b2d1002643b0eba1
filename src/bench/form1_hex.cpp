#include "bench/form1.h"

#include "bench/core/crlftext.h"
#include "bench/core/hexframe.h"
#include "bench/core/messages.h"
#include "ui_Form1.h"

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
        showMessage(ork::messages::hexTooLong);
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
