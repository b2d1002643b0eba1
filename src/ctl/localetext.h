#pragma once

#include "synthesis/textencoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

struct UConverter;

namespace ork::ctl {

// The encodings --input-encoding names, as ICU calls them; nothing for an unknown name.
std::optional<QByteArray> inputEncodingNamed(const QString& name);
inline constexpr const char* inputEncodingNames = "gbk, gb18030, big5, utf-16le, utf-16be or utf-8";

// Bytes to text in one encoding, a piece at a time (a character may be split
// between pieces), stopping at the first byte sequence that is not a character.
class TextDecoder {
public:
    // `encoding` as ICU names it ("UTF-8", "GB18030").
    explicit TextDecoder(const QByteArray& encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    bool isValid() const { return converter_ != nullptr; }
    // Appends the text of `bytes` to `text`; `last` says no byte follows.
    // False at the first bad sequence: errorOffset() tells where it starts.
    bool decode(QByteArrayView bytes, bool last, QString& text);
    qint64 errorOffset() const { return errorOffset_; }

private:
    UConverter* converter_ = nullptr;
    qint64 consumed_ = 0;
    qint64 errorOffset_ = -1;
};

// The locale's character set as ICU names it; an ASCII (C, POSIX) locale
// counts as UTF-8, which is what such a terminal sends in practice.
QByteArray localeEncoding(const char* codeset);
bool isUtf8(const QByteArray& encoding);

// The program's arguments in the locale's encoding; nothing, with `error`
// set, when one does not decode.
std::optional<QStringList> decodeArguments(int argc, char* const argv[], const QByteArray& encoding,
                                           QString& error);

// Text to bytes for the terminal; characters the encoding lacks become "?".
QByteArray encodeForOutput(QStringView text, const QByteArray& encoding);

// A text that arrives in pieces, cut into frame texts as it comes: a piece
// is given out once enough follows it to know where the frame ends, so
// memory stays bounded whatever the text's length. The cuts are the core's
// (splitIntoFrameTexts), line breaks counted as CR LF.
class FrameTextStream {
public:
    FrameTextStream(TextEncoding encoding, int maxTextBytes);

    void append(QStringView text);
    void end();
    bool ended() const { return ended_; }
    // Nothing held and nothing more to come.
    bool finished() const { return ended_ && pending_.isEmpty(); }
    // The next frame's text, when it is known; the caller reads more otherwise.
    std::optional<QString> takePiece();
    // The text's start, once known far enough for one frame (or all of it).
    std::optional<QStringView> head() const;
    qsizetype heldCharacters() const { return pending_.size(); }

private:
    qsizetype window() const;

    TextEncoding encoding_;
    int maxTextBytes_;
    QString pending_; // CR LF text not given out yet
    bool carriageReturnHeld_ = false;
    bool ended_ = false;
};

} // namespace ork::ctl
