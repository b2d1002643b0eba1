#pragma once

#include "synthesis/textencoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace ork {

// FD, length, 01, the encoding byte, the text bytes.
QByteArray synthesisFrame(TextEncoding encoding, QByteArrayView text);

} // namespace ork
