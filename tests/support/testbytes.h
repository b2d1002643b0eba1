#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

// Frames written in tests as lists of byte values, shown as hex pairs, and
// the echo the work log must hold for them.
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// The length field of a frame as sent (bytes 1 and 2), read independently of
// the code that writes it; -1 when the frame is shorter than 3 bytes.
inline int lengthField(const QByteArray& frame)
{
    if (frame.size() < 3)
        return -1;
    return (quint8(frame[1]) << 8) | quint8(frame[2]);
}

inline QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The two work-log lines a frame's echo must be, written out independently
// of the code that makes them.
inline QString echo(const QByteArray& frame)
{
    return QStringLiteral("发出一帧，字节数  %1\r\n----> %2 \r\n")
        .arg(frame.size())
        .arg(hex(frame));
}
// The frame given as hex digits, with or without blanks between the pairs.
inline QString echo(const QString& hexDigits)
{
    return echo(QByteArray::fromHex(hexDigits.toLatin1()));
}
inline QString echo(const char* hexDigits)
{
    return echo(QString::fromLatin1(hexDigits));
}
