#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ork::sim {

// The encoding byte of a synthesis frame (and the low nibble of a cache play byte).
namespace encoding {
inline constexpr quint8 gb2312 = 0;
inline constexpr quint8 gbk = 1;
inline constexpr quint8 big5 = 2;
inline constexpr quint8 utf16Le = 3;
inline constexpr quint8 utf16Be = 4;
} // namespace encoding

// "GB2312", "GBK", "Big5", "UTF-16LE", "UTF-16BE"; null for any other code.
const char* encodingName(quint8 code);

struct DecodedText {
    QString text;
    // False when some bytes made no character; they are U+FFFD in `text`.
    bool clean = true;
};

// The text of a frame as the chip reads it. Nothing for an unknown encoding
// or an odd number of bytes in UTF-16, which no text can have.
std::optional<DecodedText> decodeChipText(QByteArrayView bytes, quint8 encodingCode);

} // namespace ork::sim
