#pragma once

#include "bench/core/benchstate.h"
#include "bench/worklog.h"
#include "link/usblink.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class MessagePresenter;

namespace Ui {
class Form1;
}

namespace ork {
class SerialPort;
enum class CommandCode : quint8;
} // namespace ork

// The bench window: owns the controls, the serial port and the bench state,
// and wires each control's event to the core that computes the frame.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // `messages` is kept, not owned; null shows modal message boxes.
    // `hid` is kept, not owned; null reaches the USB bridge through hidapi.
    explicit Form1(MessagePresenter* messages = nullptr, QWidget* parent = nullptr,
                   ork::HidBackend* hid = nullptr);
    ~Form1() override;

    const ork::BenchState& benchState() const { return state; }

    // Entry point for other code that wants to send a ready frame: each
    // element is one byte, 0 to 255.
    void SendFrameData(const QList<int>& FrameBuff);

    // The work log with every line break as CR LF.
    QString workLogText() const;

    // Chooses a list entry from code; runs the handler exactly as the operator's choice.
    void chooseEntry(QComboBox* combo, int index);

    // The bench finds GBKToBig5AndUnicode.dat with ork::findCodeTable; tests point it elsewhere.
    void setCodeTableFolder(const QString& folder);

private:
    // Start-up and shutdown.
    void Form_Load();
    void Form_Unload();

    // Frame echo and the one send path.
    void LogFrame(const QByteArray& frame);
    // Bytes 0 to frameLastIndex of a frame: what the echo and the USB link take.
    QByteArrayView uptoFrameLastIndex(const QByteArray& frame) const;
    void TransmitFrame(const QByteArray& frame);
    void sendSynthesisPieces(const QByteArray& frame);
    // Sets frameLastIndex, echoes and sends a whole frame; an empty one is neither.
    void sendFrame(const QByteArray& frame);
    void showMessage(const QString& text);
    void appendAnswerLines(const QString& lines);

    // Serial link.
    void Combo1_Click();
    void Combo2_Click();
    void MSComm1_OnComm();
    void serialConnectionLost();

    // Window controls.
    void Option3_Click();
    void Option4_Click();
    void Check5_Click();
    void Command1_Click();
    void Command2_Click();
    void Command15_Click();

    // Control commands.
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void Command28_Click();
    void Command5_Click();
    void Command11_Click();

    // Synthesis, encodings and the chip's cache.
    void Combo5_Click();
    void Command6_Click();
    void Command10_Click();
    void Command13_Click();
    void sendTextRequest(ork::CommandCode command, int bufferBytesPerCount);
    std::optional<QString> selectAndCutText();
    std::optional<QByteArray> EncodeWithCodeTable(QStringView selection);
    QString codeTablePath() const;

    // Voice attribute tags.
    void Combo4_Click();
    void HScroll1_Change();
    void HScroll2_Change();
    void HScroll3_Change();
    void Command34_Click();

    // Raw hex frames.
    void Command29_Click();
    void Command30_Click();
    void sendTypedHexFrame(bool addSynthesisHeader);

    // Demonstration texts.
    void Command31_Click();
    void Command3_Click();
    void Command32_Click();

    // USB link.
    void Timer2_Timer();
    void transmitOverUsb(const QByteArray& frame);
    void createUsbLink(ork::HidBackend* hid);
    void usbNotice(ork::UsbLink::Notice notice);

    void connectControls();

    std::unique_ptr<Ui::Form1> ui;
    MessagePresenter* messages_;
    std::unique_ptr<MessagePresenter> ownMessages_;
    ork::BenchState state;
    ork::SerialPort* MSComm1;
    std::unique_ptr<WorkLog> workLog_;
    std::unique_ptr<ork::HidBackend> ownHid_;
    std::unique_ptr<ork::UsbLink> usbLink_;
    QTimer Timer1;
    QTimer Timer2;
    QString codeTableFolder_;
};
