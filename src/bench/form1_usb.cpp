#include "bench/form1.h"

#include "link/hidapibackend.h"
#include "ui_Form1.h"

#include <QCoreApplication>

namespace {

const QString usbConnectionFailed = QStringLiteral("USB连接失败");
const QString usbOperationFailed = QStringLiteral("操作失败请先联接");
const QString usbAcknowledgementTimedOut = QStringLiteral("USB应答超时，本帧余下部分未发送");
const QString usbUnsuitableBridge =
    QStringLiteral("USB设备的输出报告长度不是33字节，数据帧不会发给它");

} // namespace

void Form1::createUsbLink(ork::HidBackend* hid)
{
    if (!hid) {
        ownHid_ = std::make_unique<ork::HidapiBackend>();
        hid = ownHid_.get();
    }
    ork::UsbLink::Hooks hooks;
    hooks.answerLine = [this](const QString& line) { appendAnswerLines(line); };
    hooks.notice = [this](ork::UsbLink::Notice notice) { usbNotice(notice); };
    hooks.handlePendingEvents = [] { QCoreApplication::processEvents(); };
    usbLink_ = std::make_unique<ork::UsbLink>(*hid, state.usbAckPending, std::move(hooks));
}

void Form1::usbNotice(ork::UsbLink::Notice notice)
{
    switch (notice) {
    case ork::UsbLink::Notice::ConnectionFailed:
        showMessage(usbConnectionFailed);
        break;
    case ork::UsbLink::Notice::OperationFailed:
        workLog_->append(usbOperationFailed + QStringLiteral("\r\n"), false);
        break;
    case ork::UsbLink::Notice::AcknowledgementTimedOut:
        workLog_->append(usbAcknowledgementTimedOut + QStringLiteral("\r\n"), false);
        break;
    case ork::UsbLink::Notice::UnsuitableBridge:
        showMessage(usbUnsuitableBridge);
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
