#pragma once

#include "bench/worklog.h"
#include "core/benchstate.h"
#include "link/framelink.h"
#include "link/outgoingframes.h"
#include "link/usblink.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <array>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class Form1;
}
class QComboBox;
class QScreen;

namespace ork {

class MessagePresenter;

enum class CommandCode : quint8;

// The bench window: owns the controls, both links and the bench state, and
// wires each control's event to the core that computes the frame.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // `messages` is kept, not owned; null shows modal message boxes.
    // `hid` is kept, not owned; null reaches the USB bridge through hidapi.
    explicit Form1(MessagePresenter* messages = nullptr, QWidget* parent = nullptr,
                   HidBackend* hid = nullptr);
    ~Form1() override;

    const BenchState& benchState() const { return state; }
    quint8 usbAckPending() const { return usbLink_->usbAckPending(); }

    // Entry point for other code that wants to send a ready frame: each
    // element is one byte, 0 to 255.
    void SendFrameData(const QList<int>& FrameBuff);

    // The work log with every line break as CR LF.
    QString workLogText() const;

    // Chooses a list entry from code; runs the handler exactly as the operator's choice.
    void chooseEntry(QComboBox* combo, int index);

    // Shows Option4 at its place, for boards with the USB bridge (--usb).
    void showUsbOption();

    // The bench finds GBKToBig5AndUnicode.dat with findCodeTable; tests point it elsewhere.
    void setCodeTableFolder(const QString& folder);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Start-up and shutdown.
    void Form_Load();
    void Form_Unload();

    // Frame echo and the one send path.
    void LogFrame(const QByteArray& frame);
    // Bytes 0 to frameLastIndex of a frame: what the echo shows.
    QByteArrayView uptoFrameLastIndex(const QByteArray& frame) const;
    // Hands a whole frame to the chosen link, or says it stayed here. Only
    // the text frames of 合成 and 缓存存储 go to the serial port in two writes.
    void TransmitFrame(const QByteArray& frame, FrameWrites writes = FrameWrites::One);
    // Sets frameLastIndex, echoes and sends a whole frame; an empty one is neither.
    void echoAndSendFrame(const QByteArray& frame);
    // Echoes `echoed` with LogFrame and sends `frame`, in the order that gets
    // the frame out soonest.
    void echoAndTransmit(const QByteArray& echoed, const QByteArray& frame,
                         FrameWrites writes = FrameWrites::One);
    void showMessage(const QString& text);
    void appendAnswerLines(const QString& lines);
    // What a screen reader hears beyond the controls' labels: the work
    // log's lines as they come, short names for long titles.
    void setUpAnnouncements();

    // Serial link.
    void Combo1_Click(); // 端口号: COM1 to COM20
    void Combo2_Click(); // 波特率
    // Hands MSComm1 the device that holds commPortNumber now.
    void pointPortAtCommPortNumber();
    // The message for a port that did not open, with why.
    void showPortRefusal();
    // The tooltips of Combo1 after looking at the devices present now.
    void showPortDevices();
    // The line saying the settings file is left alone, once a run.
    void showPortSettingsNotice();
    // The serial link's answers, read once the rest of an answer has had time to come.
    void MSComm1_OnComm(const QByteArray& read);
    // The bridge's answers, as they come.
    void usbAnswersArrived(const QList<Answer>& answers);
    void serialConnectionLost(const QString& reason, const QList<UnsentFrame>& unsent);
    void serialReceiveOverflow(qsizetype bound);
    // Closes the port once what was sent has left; says in the log what had to be dropped.
    void closeSerialPort();
    // When the program ends with no event loop left (the X server gone: Qt
    // exits at once), the echoed frames still go out first.
    static void closeSerialPortAtExit();
    static inline Form1* windowAtExit_ = nullptr;

    // Window controls.
    void Option3_Click();   // 串口
    void Option4_Click();   // 内部USB(SPI)
    void Check5_Click();    // 加"0x"显示
    void Command1_Click();  // 清空发送区
    void Command2_Click();  // 清空--工作记录
    void Command15_Click(); // 清空 (the send text)

    // Control commands.
    void Command7_Click();  // 停止
    void Command8_Click();  // 暂停
    void Command9_Click();  // 恢复
    void Command28_Click(); // 查询
    void Command5_Click();  // 睡眠
    void Command11_Click(); // 唤醒

    // Synthesis, encodings and the chip's cache.
    void Combo5_Click();    // 编码选择：GB2312, GBK, BIG5, Unicode小头, Unicode大头
    void Command6_Click();  // 合成
    void Command10_Click(); // 缓存存储
    void Command13_Click(); // 缓存播放
    void sendTextRequest(CommandCode command, int bufferBytesPerCount);
    std::optional<QString> selectAndCutText();
    std::optional<QByteArray> EncodeWithCodeTable(QStringView selection);
    QString codeTablePath() const;

    // Voice attribute tags.
    void Combo4_Click();    // 发音人
    void HScroll1_Change(); // 音量
    void HScroll2_Change(); // 语速
    void HScroll3_Change(); // 语调
    void Command34_Click(); // 控制标记恢复默认值[d]

    // Raw hex frames.
    void Command29_Click(); // 直接播放
    void Command30_Click(); // 添加命令头播放(自动)
    void sendTypedHexFrame(bool addSynthesisHeader);

    // Demonstration texts.
    void Command31_Click(); // 载入--演示文本1
    void Command3_Click();  // 载入--演示文本2
    void Command32_Click(); // 载入----提示音

    // USB link. The bridge's reports are read as they come (the link watches
    // it), while either link is chosen.
    void usbNotice(UsbLink::Notice notice, const QString& detail);

    void connectControls();
    // The window's size from its layout, for the screen it is on (form1_layout.cpp).
    void setUpLayout();
    void fitToScreen();
    // Fits again once the events now queued are handled; several asks fit once.
    void fitSoon();
    // Moves the window to `wanted` where the whole window fits there, else
    // as near as the screen's free area allows.
    void placeOnScreen(QPoint wanted);
    void followScreen(QScreen* screen);
    // Fits again once the window manager's frame is not the one the last fit allowed for.
    void fitIfFramedAnew();
    // Tab order, keys and shortcuts (form1_keyboard.cpp).
    void setUpKeyboard();
    // Names a screen reader gives the controls (form1_keyboard.cpp).
    void setUpAccessibility();
    // The drop-down lists with their handlers, for the connections and chooseEntry alike.
    struct ComboHandler {
        QComboBox* combo;
        void (Form1::*handler)();
    };
    std::array<ComboHandler, 4> comboHandlers() const;

    // Members named in the window's design keep those names: the form `ui`,
    // the bench state record `state`, the controls `MSComm1` and `Timer1`.
    // Every other member ends in an underscore.
    std::unique_ptr<Ui::Form1> ui;
    MessagePresenter* messages_;
    std::unique_ptr<MessagePresenter> ownMessages_;
    BenchState state;
    SerialFrameLink* MSComm1;
    WorkLog* workLog_;
    UsbFrameLink* usbLink_;
    // The link the operator chose (Option3, Option4): every frame goes to it.
    FrameLink* link_;
    QTimer Timer1;
    QString codeTableFolder_;
    // Shutdown runs; a close request meanwhile only ends its wait.
    bool closing_ = false;
    bool unloaded_ = false;
    // The port's queue is draining; a close request ends the wait and is
    // carried out once the port choice that began it is done.
    bool drainingPort_ = false;
    bool closeAfterDrain_ = false;
    // The work log has said that frames stay here while the port is closed.
    bool frameNotSentTold_ = false;
    bool fitQueued_ = false;
    // The form's least size as the last fit left it, and the window's frame
    // (border and title bar) it allowed for.
    QSize fittedForm_;
    QSize fittedFrame_;
    // Placed once, when first shown; later fits keep the operator's place
    // while the window stays in the screen's free area.
    bool placed_ = false;
    QMetaObject::Connection screenGeometryWatch_;
    QMetaObject::Connection screenDpiWatch_;
};

} // namespace ork
