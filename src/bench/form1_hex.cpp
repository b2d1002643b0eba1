/*
 * Both buttons send the bytes typed as hex in Text5 by one shared path, which parses the text,
 * turns bad or overlong input away with a message, and passes the finished frame to
 * echoAndSendFrame.
 */
#include "bench/form1.h"

#include "core/crlftext.h"
#include "core/hexframe.h"
#include "core/messages.h"
#include "ui_Form1.h"

namespace ork {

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
    // Each early return below leaves state.txFrame as it was; an empty box does so without a
    // message.
    const HexParseResult parsed = parseHexFrame(toCrLf(ui->Text5->toPlainText()));
    switch (parsed.status) {
    case HexParseResult::Status::Empty:
        return;
    case HexParseResult::Status::NotHex:
        showMessage(messages::notHex);
        return;
    case HexParseResult::Status::TooLong:
        showMessage(messages::hexTooLong);
        return;
    case HexParseResult::Status::Bytes:
        break;
    }
    // Combo5 is a drop-down list, so it always has a chosen entry 0 to 4.
    state.txFrame = addSynthesisHeader
                        ? hexFrameWithHeader(parsed.bytes, quint8(ui->Combo5->currentIndex()))
                        : parsed.bytes;
    echoAndSendFrame(state.txFrame);
}

} // namespace ork
