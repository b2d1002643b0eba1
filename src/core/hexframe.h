#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

namespace ork {

// The hex entry box is read with a 16-bit character count; longer texts are
// refused whole so neither that count nor a frame's length field can overflow.
inline constexpr qsizetype maxHexTextLength = 32767;

struct HexParseResult {
    enum class Status {
        Empty,   // nothing typed: nothing to send, nothing to say
        Bytes,   // `bytes` holds every pair, in order
        NotHex,  // `errorPosition` is the first character that is no hex digit
        TooLong, // more than maxHexTextLength characters
    };

    Status status = Status::Empty;
    QByteArray bytes;
    // Index in the CR LF text; equal to its length when a pair lacks its second digit.
    qsizetype errorPosition = -1;

    bool isValid() const { return status == Status::Bytes; }
    friend bool operator==(const HexParseResult&, const HexParseResult&) = default;
};

// Reads pairs of hex digits, each followed by one separator that is skipped
// unexamined; reading stops when fewer than two characters follow a
// separator, so a final CR LF or a lone character is ignored. Line breaks
// must be CR LF, as the operator's box counts them. Gives all bytes or none.
HexParseResult parseHexFrame(QStringView textWithCrLf);

// The typed bytes as a synthesis frame: FD, length, 01, encoding byte, bytes.
QByteArray hexFrameWithHeader(QByteArrayView typedBytes, quint8 encodingByte);

} // namespace ork
