#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ork {

// The header byte that opens every command frame.
inline constexpr quint8 frameHeader = 0xFD;

// The most text bytes one synthesis frame carries: on the serial link the
// frame's length field and the chip's buffer allow 4091, the USB bridge 512.
inline constexpr qint16 serialTextBudget = 4091;
inline constexpr qint16 usbTextBudget = 512;

enum class CommandCode : quint8 {
    Synthesis = 0x01,
    Stop = 0x02,
    Pause = 0x03,
    Resume = 0x04,
    StatusQuery = 0x21,
    Sleep = 0x22,
    CacheStore = 0x31,
    CachePlay = 0x32,
    WakeUp = 0xFF,
};

// FD, length high, length low, command, parameters. The length counts the
// command byte and the parameters.
QByteArray commandFrame(CommandCode command, QByteArrayView parameters = {});

// The four-byte frame of a control command (no parameters).
QByteArray controlFrame(CommandCode command);

// A frame whose command has the chip speak (synthesis, cache play): the
// chip reports idle when it is done.
bool makesTheChipSpeak(QByteArrayView frame);

// The bytes as two uppercase hex digits each, one blank between them, each
// preceded by the prefix ("" or "0x"): every hex text the programs show.
QString hexByteText(QByteArrayView bytes, QStringView hexPrefix = {});

// The two work-log lines that echo a frame, each ended by CR LF.
QString frameEchoText(QByteArrayView frame, QStringView hexPrefix);

} // namespace ork
