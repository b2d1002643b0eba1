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
// The same names, one a word.
QStringList inputEncodingList();

// Bytes to text in one encoding, a piece at a time (a character may be split
// between pieces), stopping at the first byte sequence that is not a
// character and at a byte-order mark (U+FEFF): one that starts a text is
// taken off before (byteOrderMark), one inside it is no text to speak.
class TextDecoder {
public:
    // `encoding` as ICU names it ("UTF-8", "GB18030"); `startOffset` counts
    // the bytes before the first one decoded (a byte-order mark taken off).
    explicit TextDecoder(const QByteArray& encoding, qint64 startOffset = 0);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    bool isValid() const { return converter_ != nullptr; }
    // Appends the text of `bytes` to `text`, up to a bad sequence; `last`
    // says no byte follows. False at the first bad sequence: errorOffset()
    // tells where it starts.
    bool decode(QByteArrayView bytes, bool last, QString& text);
    qint64 errorOffset() const { return errorOffset_; }
    bool errorIsByteOrderMark() const { return byteOrderMarkFound_; }

private:
    UConverter* converter_ = nullptr;
    qint64 consumed_ = 0;
    qint64 errorOffset_ = -1;
    bool byteOrderMarkFound_ = false;
};

// What a byte-order mark at the start of a file or of standard input says:
// the encoding to read it in and how many bytes to skip. UTF-8's mark is
// dropped whatever the encoding; FF FE and FE FF choose UTF-16 unless the
// user chose an encoding. `NeedMore` while `head` may still grow into a mark.
struct ByteOrderMark {
    enum class Status { Known, NeedMore };
    Status status = Status::Known;
    QByteArray encoding;
    int length = 0;
};
ByteOrderMark byteOrderMark(QByteArrayView head, bool atEnd, const QByteArray& encoding,
                            bool encodingChosen);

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

    // The input paused: what has come up to its last line end (or all of
    // it) may go out before a frame is full.
    void releaseToLineEnd();
    void releaseAll();
    // The text stops at a bad byte: the frame the bad byte would have
    // continued is not given out, nor anything after it; the frames before
    // it and what was released are.
    void endAtBadByte();

private:
    qsizetype window() const;

    TextEncoding encoding_;
    int maxTextBytes_;
    QString pending_;        // CR LF text not given out yet
    qsizetype released_ = 0; // of pending_, free to go before a frame is full
    bool carriageReturnHeld_ = false;
    bool ended_ = false;
    bool badEnd_ = false;
};

} // namespace ork::ctl
