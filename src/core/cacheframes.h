#pragma once

#include "synthesis/textencoder.h"

#include <QByteArray>
#include <QByteArrayView>

namespace ork {

// FD, length, 31, the start section (entry of Combo6, 0 to 15), the text
// bytes; the store frame carries no encoding byte.
QByteArray cacheStoreFrame(int startSection, QByteArrayView text);

// FD 00 02 32, then the repeats (entry of Combo7 plus one, mod 16) in the
// high four bits and the encoding in the low four.
QByteArray cachePlayFrame(int repeatEntry, TextEncoding encoding);

} // namespace ork
