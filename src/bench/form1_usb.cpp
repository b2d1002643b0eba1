#include "bench/form1.h"

#include "link/hidapibackend.h"
#include "ui_Form1.h"

#include <QCoreApplication>

namespace {

const QString usbConnectionFailed = QStringLiteral("USB连接失败");
const QString usbOperationFailed = QStringLiteral("操作失败请先联接");
const QString usbAcknowledgementTimedOut = QStringLiteral("USB应答超时，本帧余下部分未发送");
// Not "USB连接失败": the cable is fine, the board behind the bridge is silent.
const QString usbAcknowledgementTimedOutMessage =
    QStringLiteral("USB应答超时：已找到USB设备，但它在2秒内没有应答，本帧余下部分未发送。"
                   "请检查开发板是否上电、芯片是否正常工作");
// The bridge is there, but the system does not let the bench open it.
const QString usbBridgeRefusedMessage =
    QStringLiteral("找到了USB设备，但无法打开它（%1）。若是没有权限，请安装本程序的udev规则"
                   "70-ork7350-usb.rules（见README的USB一节），然后重新插拔开发板");
const QString usbBridgeRefusedLine =
    QStringLiteral("USB设备无法打开：%1，请安装udev规则70-ork7350-usb.rules");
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
    usbLink_ = std::make_unique<ork::UsbLink>(*hid, state.usbAckPending, std::move(hooks));
}

void Form1::usbNotice(ork::UsbLink::Notice notice, const QString& detail)
{
    switch (notice) {
    case ork::UsbLink::Notice::ConnectionFailed:
        showMessage(usbConnectionFailed);
        break;
    case ork::UsbLink::Notice::BridgeRefused:
        workLog_->append(usbBridgeRefusedLine.arg(detail) + QStringLiteral("\r\n"), false);
        showMessage(usbBridgeRefusedMessage.arg(detail));
        break;
    case ork::UsbLink::Notice::OperationFailed:
        workLog_->append(usbOperationFailed + QStringLiteral("\r\n"), false);
        break;
    case ork::UsbLink::Notice::AcknowledgementTimedOut:
        workLog_->append(usbAcknowledgementTimedOut + QStringLiteral("\r\n"), false);
        showMessage(usbAcknowledgementTimedOutMessage);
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
