#pragma once

#include <QString>

// Every text the window shows the operator, in a message box or as a line of
// its own in the work log. Frame echoes and answer lines are built by the
// protocol code; these are the bench's own words.
namespace ork::messages {

// Message boxes.
inline const QString serialPort =
    QStringLiteral("串口不存在或被占用,若电脑没有串口，请使用USB转串口设备");
// The device is there but this user may not open it: %1 the device, %2 the
// system's reason, %3 the group that may.
inline const QString serialPortNotPermitted =
    QStringLiteral("没有权限打开串口 %1（%2）。请把当前用户加入 %3 组：在终端运行 "
                   "sudo adduser $USER %3，然后注销并重新登录");
// After the serial-port message: who has the device. %1 device, %2 program, %3 process number.
inline const QString serialPortHeldBy = QStringLiteral("%1 正被程序 %2（进程 %3）占用，请先关闭它");
inline const QString serialPortHeldByProcess = QStringLiteral("%1 正被进程 %2 占用，请先关闭它");
// After the serial-port message: the number is kept for an absent device.
// %1 "COM1", %2 the device's product name, %3 the numbers present devices hold.
inline const QString serialPortKeptFor =
    QStringLiteral("%1 留给未连接的设备 %2。现有串口设备：%3。请在端口号中选择开发板所在的端口");
inline const QString serialPortKeptForNoneThere =
    QStringLiteral("%1 留给未连接的设备 %2，现在没有连接其他串口设备");
// One present device in that list: "COM2（/dev/ttyUSB1，CP2102 USB to UART）".
inline const QString serialPortListed = QStringLiteral("%1（%2）");
inline const QString listSeparator = QStringLiteral("、");
inline const QString detailSeparator = QStringLiteral("，");
inline const QString byteLimitNote = QStringLiteral(
    "字节：这是每次发送的最大文本字节长度（不含帧头的5字节）！长文本请在F320中直接测试！"
    "目前F320最多仅能缓存此字节数！大于此字节数需分包发送，但通讯握手需20ms，"
    "大于帧与帧之间的最短间隔时间8ms，不可测试！");
inline const QString codeTableMissing =
    QStringLiteral("您目前选择的编码是Big5或Unicode（见界面右下角的编码选择）！ "
                   "找不到GBKToBig5AndUnicode.dat文件！ "
                   "无法解析文件编码！ 请选择GBK编码，再合成！");
inline const QString codeTableDamaged =
    QStringLiteral("您目前选择的编码是Big5或Unicode（见界面右下角的编码选择）！ "
                   "GBKToBig5AndUnicode.dat文件已损坏！ "
                   "无法解析文件编码！ 请选择GBK编码，再合成，或重新安装本程序！");
inline const QString notHex = QStringLiteral("格式不匹配，不是16进制数值");
inline const QString hexTooLong =
    QStringLiteral("发送编码太长：最多32767个字符（每个换行算2个字符），本次未发送");
inline const QString usbConnectionFailed = QStringLiteral("USB连接失败");
inline const QString usbUnsuitableBridge =
    QStringLiteral("USB设备的输出报告长度不是33字节，数据帧不会发给它");
// Not "USB连接失败": the bridge was reached, the board behind it is silent.
inline const QString usbAcknowledgementTimedOutMessage =
    QStringLiteral("USB应答超时：已找到USB设备，但它在2秒内没有应答，本帧余下部分未发送。"
                   "请检查开发板是否上电、芯片是否正常工作");
// The bridge is there, but the system does not let the bench open it; %1 is hidapi's reason.
inline const QString usbBridgeRefused =
    QStringLiteral("找到了USB设备，但无法打开它（%1）。若是没有权限，请安装本程序的udev规则"
                   "70-ork7350-usb.rules（见README的USB一节），然后重新插拔开发板");
// The same with the rule installed: it lets the user at the seat and the plugdev group in.
inline const QString usbBridgeRefusedWithRule =
    QStringLiteral("找到了USB设备，但无法打开它（%1）。udev规则已安装，它只允许坐在本机前登录的用户"
                   "和 plugdev 组的用户使用开发板：请在本机的桌面登录，或运行 "
                   "sudo adduser $USER plugdev 后注销并重新登录，然后重新插拔开发板");

// Work log lines.
// Once when an open serial port fails (cable pulled, adapter gone).
inline const QString serialConnectionLost =
    QStringLiteral("串口连接已断开，后续数据帧不会发出，请重新选择端口");
inline const QString usbOperationFailed = QStringLiteral("操作失败请先联接");
// Once a run when the settings file is not the user's own regular file; %1
// names it and what it is.
inline const QString portSettingsLeftAlone =
    QStringLiteral("端口号设置文件未读写：%1；本次运行的端口号只记在内存里");
// Once when bytes are dropped because answers are not being read.
inline const QString receiveOverflow =
    QStringLiteral("回传解释未勾选，接收缓冲区已满（%1 字节），其后收到的数据已丢弃");
// When a port closed before the far end took every queued frame: the bytes
// in all, then the frames, one part for a cut frame or a run of whole ones.
inline const QString unsentFrames = QStringLiteral("串口关闭前对方未收完，%1");
// When a lost port took queued frames with it: what was lost, then the frames.
inline const QString lostWithUnsentFrames = QStringLiteral("%1；%2");
// The bytes in all and the frames, for either.
inline const QString unsentBytes = QStringLiteral("未发出 %1 字节：%2");
// After a cut frame: its first bytes are out and can't be taken back.
inline const QString cutFrameWarning =
    QStringLiteral("。被截断的帧已发出的部分无法收回，芯片可能把下一帧的开头当作它的余下部分，"
                   "请按两次停止");
// While a close waits for the far end, and the way to stop waiting.
inline const QString drainProgress =
    QStringLiteral("串口关闭前，正在发出已回显的数据帧：还剩 %1 字节，最多再等 %2 秒");
inline const QString drainGiveUp = QStringLiteral("放弃未发出的帧");
inline const QString drainGivenUp = QStringLiteral("已放弃等待，其余数据帧不再发出");
inline const QString unsentFramePart = QStringLiteral("帧 %1（%2 字节）未发出 %3 字节");
inline const QString unsentWholeFrame = QStringLiteral("帧 %1（%2 字节）整帧未发出");
inline const QString unsentWholeFrames = QStringLiteral("%3 帧 %1（各 %2 字节）整帧未发出");
inline const QString unsentFramesSeparator = QStringLiteral("；");
inline const QString usbAcknowledgementTimedOut = QStringLiteral("USB应答超时，本帧余下部分未发送");
inline const QString usbBridgeRefusedLine =
    QStringLiteral("USB设备无法打开：%1，请安装udev规则70-ork7350-usb.rules");
// The work log's record on disk; %1 says why.
inline const QString recordNotKept = QStringLiteral("工作记录不写入文件：%1");
inline const QString recordStopped = QStringLiteral("工作记录不再写入文件：%1");
inline const QString recordFolderTightened = QStringLiteral("工作记录文件夹：%1");
inline const QString workLogNotSaved = QStringLiteral("工作记录未能保存到 %1：%2");
inline const QString recordFolderNotOpened = QStringLiteral("无法打开记录文件夹 %1");
// In the record only, where the operator cleared the window.
inline const QString workLogCleared = QStringLiteral("清空--工作记录：窗口已清空");
inline const QString usbBridgeRefusedWithRuleLine =
    QStringLiteral("USB设备无法打开：%1，udev规则已安装，请在本机桌面登录或加入 plugdev 组");
// Once while the serial port is closed and frames are sent: %1 says why.
inline const QString serialFrameNotSent =
    QStringLiteral("串口未打开（%1），数据帧没有发出；请在端口号中选择开发板所在的端口");
inline const QString portHasNoDevice = QStringLiteral("%1 没有串口设备");
inline const QString portDeviceMissing = QStringLiteral("%1 不存在");
inline const QString portNotPermitted = QStringLiteral("没有权限打开 %1，需加入 %2 组");
inline const QString portInUse = QStringLiteral("%1 正被其他程序占用");
inline const QString portFailed = QStringLiteral("%1：%2");
// Tooltips of the marks in 发送文本. %1 the encoding (编码选择's entry), %2 the
// bytes sent, %3 the form they stand for.
inline const QString markNotCarried = QStringLiteral("%1 无此字，发送 %2");
inline const QString markOtherForm = QStringLiteral("%1 以“%3”发送 %2");
// A tag the chip does not know: %1 why; the chip reads its characters as text.
inline const QString markMalformedTag =
    QStringLiteral("不是芯片的控制标记（%1），芯片把它当作文字读出");
inline const QString tagUnknownLetter = QStringLiteral("没有这个标记");
// %1 the tag's letter, %2 the values it takes ("0-10").
inline const QString tagValueRange = QStringLiteral("%1 取 %2");
inline const QString tagBadValue = QStringLiteral("标记的值不对");
inline const QString tagNeverClosed = QStringLiteral("“[”后面没有“]”");

} // namespace ork::messages
