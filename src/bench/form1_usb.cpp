#include "bench/form1.h"

#include "bench/portmessages.h"
#include "core/messages.h"
#include "link/hidapibackend.h"
#include "ui_Form1.h"

namespace ork {

void Form1::createUsbLink(HidBackend* hid)
{
    if (!hid) {
        ownHid_ = std::make_unique<HidapiBackend>();
        hid = ownHid_.get();
    }
    UsbLink::Hooks hooks;
    hooks.answerLine = [this](const QString& line) { appendAnswerLines(line); };
    hooks.notice = [this](UsbLink::Notice notice, const QString& detail) {
        usbNotice(notice, detail);
    };
    hooks.awaitEvents = awaitEventsAtMost;
    usbLink_ = std::make_unique<UsbLink>(*hid, std::move(hooks));
}

void Form1::usbNotice(UsbLink::Notice notice, const QString& detail)
{
    switch (notice) {
    case UsbLink::Notice::ConnectionFailed:
        showMessage(messages::usbConnectionFailed);
        break;
    case UsbLink::Notice::BridgeRefused: {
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
    state.maxTextBytes = usbTextBudget;
    state.linkIsUsb = true;
    showMessage(QStringLiteral(" ") + QString::number(state.maxTextBytes) + state.byteLimitNote);
    usbLink_->FindTheHid();
}

void Form1::transmitOverUsb(const QByteArray& frame)
{
    usbLink_->transmit(uptoFrameLastIndex(frame).toByteArray());
}

} // namespace ork
