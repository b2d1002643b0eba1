/*
 * Splits a frame into two pieces at most: 2001 bytes become 2000 and 1.
 */
#include "link/serialpieces.h"

namespace ork {

QList<QByteArray> serialPieces(const QByteArray& frame)
{
    if (frame.size() <= serialPieceBytes)
        return {frame};
    return {frame.first(serialPieceBytes), frame.sliced(serialPieceBytes)};
}

} // namespace ork
