#pragma once

#include "synthesis/textencoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace ork {

// FD, length, 01, the encoding byte, the text bytes.
QByteArray synthesisFrame(TextEncoding encoding, QByteArrayView text);

// Frames above this many bytes go to the serial port in two writes.
inline constexpr qsizetype serialPieceBytes = 2000;

// The writes of a text frame on the serial link: the whole frame, or its
// first 2000 bytes and then the rest.
QList<QByteArray> serialPieces(const QByteArray& frame);

} // namespace ork
