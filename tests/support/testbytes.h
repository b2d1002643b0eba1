#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

// Frames written in tests as lists of byte values, and shown as hex pairs.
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
