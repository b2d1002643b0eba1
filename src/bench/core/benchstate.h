#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ork {

inline constexpr qint16 serialTextBudget = 4091;
inline constexpr qint16 usbTextBudget = 512;

// What the window knows for the run, shared by every request.
struct BenchState {
    bool linkIsUsb = false;
    qint16 maxTextBytes = serialTextBudget;
    QString byteLimitNote;
    qint16 encodingCode = 1;
    QByteArray txFrame;
    qint16 txFrameLength = 0;
    qint16 frameLastIndex = 0;
    qint16 encodedEnd = 0;
    qint16 selectedByteCount = 0;
    QString logHexPrefix;
    bool attributeTagsArmed = true;
    qint16 commPortNumber = 1;
    // Non-zero only while a request holds the code table file open.
    qint16 codeTableFile = 0;
    // 1 while a full USB report awaits the bridge's acknowledgement.
    quint8 usbAckPending = 0;
};

// Texts the window shows.
namespace messages {
inline const QString serialPort =
    QStringLiteral("串口不存在或被占用,若电脑没有串口，请使用USB转串口设备");
inline const QString byteLimitNote = QStringLiteral(
    "字节：这是每次发送的最大文本字节长度（不含帧头的5字节）！长文本请在F320中直接测试！"
    "目前F320最多仅能缓存此字节数！大于此字节数需分包发送，但通讯握手需20ms，"
    "大于帧与帧之间的最短间隔时间8ms，不可测试！");
// Shown once when an open serial port fails (cable pulled, adapter gone).
inline const QString serialConnectionLost =
    QStringLiteral("串口连接已断开，后续数据帧不会发出，请重新选择端口");
// Said once when bytes are dropped because answers are not being read.
inline const QString receiveOverflow =
    QStringLiteral("回传解释未勾选，接收缓冲区已满（%1 字节），其后收到的数据已丢弃");
} // namespace messages

} // namespace ork
