/*
 * Builds the command frames sent to the chip, renders bytes as hex for the log, and tells from a
 * finished frame whether it starts speech.
 */
#include "protocol/commandframe.h"

namespace ork {

QByteArray commandFrame(CommandCode command, QByteArrayView parameters)
{
    // Two bytes carry the length, so parameters may be at most 65534 bytes. With 300 of them the
    // length is 301, sent as 01 2D, and the frame is 304 bytes.
    const qsizetype length = 1 + parameters.size();
    QByteArray frame;
    frame.reserve(3 + length);
    frame += char(frameHeader);
    frame += char((length >> 8) & 0xFF);
    frame += char(length & 0xFF);
    frame += char(command);
    frame += parameters;
    return frame;
}

QByteArray controlFrame(CommandCode command)
{
    return commandFrame(command);
}

QString hexByteText(QByteArrayView bytes, QStringView hexPrefix)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * (3 + hexPrefix.size()));
    for (const char byte : bytes) {
        const auto value = quint8(byte);
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += hexPrefix;
        text += QLatin1Char(digits[value >> 4]);
        text += QLatin1Char(digits[value & 0x0F]);
    }
    return text;
}

QString frameEchoText(QByteArrayView frame, QStringView hexPrefix)
{
    // The hex text ends without a blank, so one is added before CR LF; an empty frame already has
    // the arrow's.
    return QStringLiteral("发出一帧，字节数  ") + QString::number(frame.size()) +
           QStringLiteral("\r\n----> ") + hexByteText(frame, hexPrefix) +
           QLatin1String(frame.isEmpty() ? "\r\n" : " \r\n");
}

bool makesTheChipSpeak(QByteArrayView frame)
{
    // The size check comes first because the command is read at index 3.
    if (frame.size() < 4 || quint8(frame[0]) != frameHeader)
        return false;
    const auto command = CommandCode(quint8(frame[3]));
    return command == CommandCode::Synthesis || command == CommandCode::CachePlay;
}

} // namespace ork
