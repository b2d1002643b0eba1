/*
 * Packs the parameter bytes of the two cache commands and leaves the framing around them to
 * commandFrame.
 */
#include "core/cacheframes.h"

#include "protocol/commandframe.h"

namespace ork {

QByteArray cacheStoreFrame(int startSection, QByteArrayView text)
{
    QByteArray parameters;
    parameters.reserve(1 + text.size());
    // No entry chosen counts as the first one.
    parameters += char(qBound(0, startSection, 15));
    parameters += text;
    return commandFrame(CommandCode::CacheStore, parameters);
}

QByteArray cachePlayFrame(int repeatEntry, TextEncoding encoding)
{
    // Entry 2 gives 3 repeats, and with encoding 1 the byte 0x31; entry 15 wraps round to 0.
    const int repeats = (qMax(repeatEntry, 0) + 1) % 16;
    const char parameter = char(repeats * 16 + (int(encoding) & 0x0F));
    return commandFrame(CommandCode::CachePlay, QByteArrayView(&parameter, 1));
}

} // namespace ork
