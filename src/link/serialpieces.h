#pragma once

#include <QByteArray>
#include <QList>

namespace ork {

// Frames above this many bytes go to the serial port in two writes.
inline constexpr qsizetype serialPieceBytes = 2000;

// The writes of a text frame on the serial link: the whole frame, or its
// first 2000 bytes and then the rest.
QList<QByteArray> serialPieces(const QByteArray& frame);

} // namespace ork
