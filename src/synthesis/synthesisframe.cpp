/*
 * Puts the encoding byte in front of already encoded text and has commandFrame() wrap both as a
 * Synthesis command.
 */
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

} // namespace ork
