#include "synthesis/synthesisframe.h"

#include "protocol/commandframe.h"

namespace ork {

QByteArray synthesisFrame(TextEncoding encoding, QByteArrayView text)
{
    QByteArray parameters;
    parameters.reserve(1 + text.size());
    parameters += char(encoding);
    parameters += text;
    return commandFrame(CommandCode::Synthesis, parameters);
}

QList<QByteArray> serialPieces(const QByteArray& frame)
{
    if (frame.size() <= serialPieceBytes)
        return {frame};
    return {frame.first(serialPieceBytes), frame.sliced(serialPieceBytes)};
}

} // namespace ork
