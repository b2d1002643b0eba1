#pragma once

#include "link/outgoingframes.h"

#include <QByteArray>
#include <QList>

namespace ork {

// Frames above this many bytes go to the serial port in two writes.
inline constexpr qsizetype serialPieceBytes = 2000;

// The writes of a text frame on the serial link: the whole frame, or its
// first 2000 bytes and then the rest.
QList<QByteArray> serialPieces(const QByteArray& frame);

// Hands `write` each of those writes with its part: the pieces after the first
// go on with the frame, so a close never leaves them as frames of their own.
template <typename Write> void writeInSerialPieces(const QByteArray& frame, Write&& write)
{
    FramePart part = FramePart::Start;
    for (const QByteArray& piece : serialPieces(frame)) {
        write(piece, part);
        part = FramePart::Continuation;
    }
}

} // namespace ork
