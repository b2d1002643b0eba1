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
