#include "bench/form1.h"

#include "bench/accessiblecontrols.h"
#include "bench/accessiblespeech.h"
#include "bench/benchicon.h"
#include "bench/caretblink.h"
#include "bench/messagepresenter.h"
#include "bench/portmessages.h"
#include "bench/sendboxmarks.h"
#include "core/messages.h"
#include "core/workrecord.h"
#include "link/qtserialport.h"
#include "link/readwait.h"
#include "protocol/commandframe.h"
#include "ui_Form1.h"

#include <QCloseEvent>
#include <QPalette>

#include <cstdlib>
#include <utility>

namespace ork {

namespace {

constexpr auto startupSettings = "9600,N,8,1";
constexpr int startupReceiveBufferSize = 2;

} // namespace

Form1::Form1(MessagePresenter* messages, QWidget* parent, HidBackend* hid)
    : QWidget(parent), ui(std::make_unique<Ui::Form1>()), messages_(messages)
{
    if (!messages_) {
        ownMessages_ = std::make_unique<ModalMessagePresenter>();
        messages_ = ownMessages_.get();
    }
    ui->setupUi(this);
    useAccessibleControls(this);
    useTagBarValues(
        this, {QStringLiteral("HScroll1"), QStringLiteral("HScroll2"), QStringLiteral("HScroll3")});
    new CaretBlinkTimeout(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(benchIcon());

    ui->Text3->setPlainText(QStringLiteral("欢迎观看ORK7350语音合成芯片的演示\n"));
    ui->Text5->setPlainText(QStringLiteral("FD 00 1E 01 01 BB B6 D3 AD B9 DB BF B4 D3 EF D2 F4 BA "
                                           "CF B3 C9 CF B5 CD B3 B5 C4 D1 DD CA BE A3 A1\n"));
    // The log's background is the window's button colour, by role, so it
    // follows a theme change.
    ui->Text4->viewport()->setBackgroundRole(QPalette::Button);
    workLog_ = ui->Text4;
    workLog_->startRecord(workRecordFolder());
    usbLink_ = new UsbFrameLink(hid, this);
    setUpKeyboard();
    setUpAccessibility();
    // Fixed at the layout's size for the desktop's font and the screen.
    setUpLayout();
    setUpAnnouncements();

    showPortDevices();

    MSComm1 = new SerialFrameLink(SerialLine(), this);
    // An answer is read once the rest of it has had time to come; what was
    // waiting before the port opened is read too.
    MSComm1->setAnswerWait(serialReadWait);
    MSComm1->setDroppingEarlierAnswers(false);
    link_ = MSComm1;
    // Children by name, like the controls, so tests find them.
    Timer1.setParent(this);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1000);

    connectControls();
    // What 编码选择 can't carry and tags the chip does not know, marked in 发送文本.
    auto* marks = new SendBoxMarks(ui->Text3, [this] { return codeTablePath(); });
    connect(ui->Combo5, &QComboBox::currentIndexChanged, marks, &SendBoxMarks::setEncoding);
    Form_Load();
    marks->setEncoding(ui->Combo5->currentIndex());
    static const bool atExitRegistered = std::atexit(&Form1::closeSerialPortAtExit) == 0;
    (void)atExitRegistered;
    windowAtExit_ = this;
}

Form1::~Form1()
{
    if (windowAtExit_ == this)
        windowAtExit_ = nullptr;
    Form_Unload();
}

void Form1::closeSerialPortAtExit()
{
    if (windowAtExit_ && windowAtExit_->MSComm1->isOpen())
        windowAtExit_->MSComm1->closeWithoutEvents();
}

void Form1::connectControls()
{
    // Both links' answers are heard while either is chosen.
    connect(MSComm1, &SerialFrameLink::bytesRead, this, &Form1::MSComm1_OnComm);
    connect(usbLink_, &FrameLink::answersArrived, this, &Form1::usbAnswersArrived);
    connect(usbLink_, &UsbFrameLink::notice, this, &Form1::usbNotice);
    connect(&MSComm1->port(), &SerialPort::connectionLost, this, &Form1::serialConnectionLost);
    connect(&MSComm1->port(), &SerialPort::receiveOverflow, this, &Form1::serialReceiveOverflow);
    connect(ui->Combo1, &PortComboBox::popupAboutToShow, this, &Form1::showPortDevices);

    // Before the port choice: what the operator picks keeps its number.
    connect(ui->Combo1, &QComboBox::activated, this, [](int entry) {
        if (entry >= 0 && entry < lastPortNumber)
            confirmSystemPortNumber(entry + 1);
    });
    for (const auto& [combo, handler] : comboHandlers())
        connect(combo, &QComboBox::activated, this, handler);

    connect(ui->HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(ui->HScroll2, &QScrollBar::valueChanged, this, &Form1::HScroll2_Change);
    connect(ui->HScroll3, &QScrollBar::valueChanged, this, &Form1::HScroll3_Change);
    connect(ui->Check5, &QCheckBox::toggled, this, &Form1::Check5_Click);
    // Answers read after the wait are read whole; only unread ones are bounded.
    connect(ui->Check1, &QCheckBox::toggled, MSComm1, [this](bool reading) {
        MSComm1->setReadingAnswers(reading);
        MSComm1->port().setHeldBytesBounded(!reading);
    });
    MSComm1->setReadingAnswers(ui->Check1->isChecked());
    MSComm1->port().setHeldBytesBounded(!ui->Check1->isChecked());
    connect(ui->Option3, &QRadioButton::clicked, this, &Form1::Option3_Click);
    connect(ui->Option4, &QRadioButton::clicked, this, &Form1::Option4_Click);

    const std::pair<QPushButton*, void (Form1::*)()> buttonHandlers[] = {
        {ui->Command1, &Form1::Command1_Click},   {ui->Command2, &Form1::Command2_Click},
        {ui->Command15, &Form1::Command15_Click}, {ui->Command7, &Form1::Command7_Click},
        {ui->Command8, &Form1::Command8_Click},   {ui->Command9, &Form1::Command9_Click},
        {ui->Command28, &Form1::Command28_Click}, {ui->Command5, &Form1::Command5_Click},
        {ui->Command11, &Form1::Command11_Click}, {ui->Command6, &Form1::Command6_Click},
        {ui->Command10, &Form1::Command10_Click}, {ui->Command13, &Form1::Command13_Click},
        {ui->Command34, &Form1::Command34_Click}, {ui->Command29, &Form1::Command29_Click},
        {ui->Command30, &Form1::Command30_Click}, {ui->Command31, &Form1::Command31_Click},
        {ui->Command3, &Form1::Command3_Click},   {ui->Command32, &Form1::Command32_Click}};
    for (const auto& [button, handler] : buttonHandlers)
        connect(button, &QPushButton::clicked, this, handler);
}

std::array<Form1::ComboHandler, 4> Form1::comboHandlers() const
{
    return {{{ui->Combo1, &Form1::Combo1_Click},
             {ui->Combo2, &Form1::Combo2_Click},
             {ui->Combo4, &Form1::Combo4_Click},
             {ui->Combo5, &Form1::Combo5_Click}}};
}

void Form1::chooseEntry(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    for (const auto& [known, handler] : comboHandlers()) {
        if (known == combo)
            (this->*handler)();
    }
}

void Form1::Form_Load()
{
    state.byteLimitNote = messages::byteLimitNote;
    if (ui->Option3->isChecked())
        Option3_Click();
    if (ui->Option4->isChecked())
        Option4_Click();
    state.logHexPrefix.clear();
    ui->Check2->setChecked(true);
    ui->Check3->setChecked(true);
    state.attributeTagsArmed = true;
    chooseEntry(ui->Combo5, 1);
    chooseEntry(ui->Combo2, 1);
    MSComm1->setSettings(QString::fromLatin1(startupSettings));
    MSComm1->port().setReceiveBufferSize(startupReceiveBufferSize);
    ui->Combo3->setCurrentIndex(1);
    chooseEntry(ui->Combo1, 0);
    ui->Combo6->setCurrentIndex(0);
    ui->Combo7->setCurrentIndex(0);
    state.frameLastIndex = 0;

    // Second attempt: its own failure to open is not reported again.
    if (MSComm1->isOpen())
        return;
    pointPortAtCommPortNumber();
    MSComm1->open();
    showPortSettingsNotice();
}

void Form1::Form_Unload()
{
    if (MSComm1->isOpen())
        closeSerialPort();
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (unloaded_) {
        event->accept();
        return;
    }
    event->ignore();
    // Asked while the queue drains (again, or during a port choice): stop
    // waiting; a shutdown under way finishes, a port choice is followed by one.
    if (drainingPort_) {
        MSComm1->port().abandonDrain();
        closeAfterDrain_ = !closing_;
        return;
    }
    if (closing_)
        return;
    closing_ = true;
    // Shutdown runs after this event: Qt passes over close requests while
    // one is being handled, and a second one must reach the wait.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Form_Unload();
            unloaded_ = true;
            close();
        },
        Qt::QueuedConnection);
}

void Form1::showMessage(const QString& text)
{
    messages_->show(this, text);
}

QString Form1::workLogText() const
{
    return workLog_->text();
}

QByteArrayView Form1::uptoFrameLastIndex(const QByteArray& frame) const
{
    // Never past the array, whatever frameLastIndex says.
    const qsizetype count = qBound(qsizetype(0), qsizetype(state.frameLastIndex) + 1, frame.size());
    return QByteArrayView(frame).first(count);
}

void Form1::LogFrame(const QByteArray& frame)
{
    const QByteArrayView echoed = uptoFrameLastIndex(frame);
    workLog_->appendFrameEcho(frameEchoText(echoed, state.logHexPrefix), echoed,
                              CaretPolicy::ToEnd);
}

void Form1::TransmitFrame(const QByteArray& frame, FrameWrites writes)
{
    if (link_->acceptsFrames()) {
        link_->send(frame, writes);
        return;
    }
    // Only a closed port takes no frame. The echo is in the log already: say
    // once that it did not go out; a screen reader hears it for every frame.
    const QString notSent =
        serialFrameNotSentLine(MSComm1->port().openFailure(), state.commPortNumber);
    if (!std::exchange(frameNotSentTold_, true))
        workLog_->appendProblemLine(notSent, CaretPolicy::ToEnd);
    else
        workLog_->announceProblem(notSent);
}

void Form1::SendFrameData(const QList<int>& FrameBuff)
{
    // A frame must fit the 16-bit last index, and every element must be a
    // byte: anything else would echo and send bytes the caller never gave.
    if (FrameBuff.size() > 32768)
        return;
    QByteArray frame(FrameBuff.size(), '\0');
    for (qsizetype i = 0; i < FrameBuff.size(); ++i) {
        if (FrameBuff[i] < 0 || FrameBuff[i] > 255)
            return;
        frame[i] = char(FrameBuff[i]);
    }
    echoAndSendFrame(frame);
}

void Form1::echoAndSendFrame(const QByteArray& frame)
{
    if (frame.isEmpty())
        return;
    state.frameLastIndex = qint16(frame.size() - 1);
    echoAndTransmit(frame, frame);
}

void Form1::echoAndTransmit(const QByteArray& echoed, const QByteArray& frame, FrameWrites writes)
{
    // An open serial port gets the frame before the echo is laid out and
    // painted; the log reads the same. The USB link's acknowledgement wait
    // runs events, so there the echo comes first, as does the line that a
    // closed port sent nothing.
    const bool sendFirst = link_->acceptsFrames() && !link_->sendRunsEvents();
    if (!sendFirst)
        LogFrame(echoed);
    TransmitFrame(frame, writes);
    if (sendFirst)
        LogFrame(echoed);
}

void Form1::Command7_Click()
{
    echoAndSendFrame(controlFrame(CommandCode::Stop));
}
void Form1::Command8_Click()
{
    echoAndSendFrame(controlFrame(CommandCode::Pause));
}
void Form1::Command9_Click()
{
    echoAndSendFrame(controlFrame(CommandCode::Resume));
}
void Form1::Command28_Click()
{
    echoAndSendFrame(controlFrame(CommandCode::StatusQuery));
}
void Form1::Command5_Click()
{
    echoAndSendFrame(controlFrame(CommandCode::Sleep));
}
void Form1::Command11_Click()
{
    echoAndSendFrame(controlFrame(CommandCode::WakeUp));
}

void Form1::appendAnswerLines(const QString& lines)
{
    if (!lines.isEmpty())
        workLog_->appendText(lines, CaretPolicy::ToEnd);
}

void Form1::Option3_Click()
{
    state.maxTextBytes = serialTextBudget;
    state.linkIsUsb = false;
    link_ = MSComm1;
}

void Form1::Check5_Click()
{
    state.logHexPrefix = ui->Check5->isChecked() ? QStringLiteral("0x") : QString();
}

void Form1::Command1_Click()
{
    ui->Text5->clear();
}
void Form1::Command2_Click()
{
    workLog_->clearLog();
}
void Form1::Command15_Click()
{
    ui->Text3->clear();
}

} // namespace ork
