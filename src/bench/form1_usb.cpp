/*
 * Holds the window's side of the USB link. Answers are appended as text, notices go to the work
 * log, a message box or both, and choosing the USB option makes that link the current one. Where a
 * notice uses both, the log line is written before the box is shown.
 */
#include "bench/form1.h"

#include "bench/portmessages.h"
#include "core/messages.h"
#include "ui_Form1.h"

namespace ork {

void Form1::usbAnswersArrived(const QList<Answer>& answers)
{
    for (const Answer& answer : answers) {
        // An answer without text adds nothing, not even an empty line.
        if (answer.text)
            appendAnswerLines(*answer.text + QStringLiteral("\r\n"));
    }
}

void Form1::usbNotice(UsbLink::Notice notice, const QString& detail)
{
    switch (notice) {
    case UsbLink::Notice::ConnectionFailed:
        showMessage(messages::usbConnectionFailed);
        break;
    case UsbLink::Notice::BridgeRefused: {
        // Looked up once, so the log line and the box agree on the remedy.
        const bool ruleInstalled = bridgeUdevRuleInstalled();
        workLog_->appendProblemLine(usbBridgeRefusedLine(detail, ruleInstalled), CaretPolicy::Keep);
        showMessage(usbBridgeRefusedMessage(detail, ruleInstalled));
        break;
    }
    case UsbLink::Notice::OperationFailed:
        workLog_->appendProblemLine(messages::usbOperationFailed, CaretPolicy::Keep);
        break;
    case UsbLink::Notice::AcknowledgementTimedOut:
        workLog_->appendProblemLine(messages::usbAcknowledgementTimedOut, CaretPolicy::Keep);
        showMessage(messages::usbAcknowledgementTimedOutMessage);
        break;
    case UsbLink::Notice::UnsuitableBridge:
        showMessage(messages::usbUnsuitableBridge);
        break;
    }
}

void Form1::showUsbOption()
{
    ui->Option4->setVisible(true);
}

void Form1::Option4_Click()
{
    // These three are set before open() and not put back if it fails, so the window stays on USB.
    state.maxTextBytes = usbTextBudget;
    state.linkIsUsb = true;
    link_ = usbLink_;
    showMessage(QStringLiteral(" ") + QString::number(state.maxTextBytes) + state.byteLimitNote);
    // What went wrong has been told as it happened.
    (void)usbLink_->open();
}

} // namespace ork
