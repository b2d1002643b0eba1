#include "bench/form1.h"

#include "bench/core/messages.h"
#include "link/hidapibackend.h"
#include "ui_Form1.h"

#include <QCoreApplication>

void Form1::createUsbLink(ork::HidBackend* hid)
{
    if (!hid) {
        ownHid_ = std::make_unique<ork::HidapiBackend>();
        hid = ownHid_.get();
    }
    ork::UsbLink::Hooks hooks;
    hooks.answerLine = [this](const QString& line) { appendAnswerLines(line); };
    hooks.notice = [this](ork::UsbLink::Notice notice, const QString& detail) {
        usbNotice(notice, detail);
    };
    hooks.handlePendingEvents = [] { QCoreApplication::processEvents(); };
    // Polling costs nothing while there is no bridge to poll.
    hooks.bridgeOpenChanged = [this](bool open) {
        if (open)
            Timer2.start();
        else
            Timer2.stop();
    };
    usbLink_ = std::make_unique<ork::UsbLink>(*hid, std::move(hooks));
}

void Form1::usbNotice(ork::UsbLink::Notice notice, const QString& detail)
{
    switch (notice) {
    case ork::UsbLink::Notice::ConnectionFailed:
        showMessage(ork::messages::usbConnectionFailed);
        break;
    case ork::UsbLink::Notice::BridgeRefused:
        workLog_->appendLine(ork::messages::usbBridgeRefusedLine.arg(detail), CaretPolicy::Keep);
        showMessage(ork::messages::usbBridgeRefused.arg(detail));
        break;
    case ork::UsbLink::Notice::OperationFailed:
        workLog_->appendLine(ork::messages::usbOperationFailed, CaretPolicy::Keep);
        break;
    case ork::UsbLink::Notice::AcknowledgementTimedOut:
        workLog_->appendLine(ork::messages::usbAcknowledgementTimedOut, CaretPolicy::Keep);
        showMessage(ork::messages::usbAcknowledgementTimedOutMessage);
        break;
    case ork::UsbLink::Notice::UnsuitableBridge:
        showMessage(ork::messages::usbUnsuitableBridge);
        break;
    }
}

void Form1::showUsbOption()
{
    ui->Option4->setVisible(true);
}

void Form1::Option4_Click()
{
    state.maxTextBytes = ork::usbTextBudget;
    state.linkIsUsb = true;
    showMessage(QStringLiteral(" ") + QString::number(state.maxTextBytes) + state.byteLimitNote);
    usbLink_->FindTheHid();
}

void Form1::Timer2_Timer()
{
    usbLink_->ReadReport();
}

void Form1::transmitOverUsb(const QByteArray& frame)
{
    usbLink_->transmit(uptoFrameLastIndex(frame).toByteArray());
}
