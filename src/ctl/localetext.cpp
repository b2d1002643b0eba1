/*
 * Turns bytes into text and text into bytes through ICU converters, and cuts text that arrives in
 * pieces into frame-sized pieces. On the way in, byteOrderMark() settles the encoding and the
 * bytes to skip, a TextDecoder then turns the rest into UTF-16, and FrameTextStream collects it
 * with CR LF line breaks until takePiece() can tell where a frame ends. Decoder and stream both
 * carry state from one piece to the next, so pieces must come in order, and end() or
 * endAtBadByte() must close the stream before its last text can be judged.
 */
#include "ctl/localetext.h"

#include "core/crlftext.h"
#include "synthesis/frametexts.h"

#include <unicode/ucnv.h>

#include <array>

namespace ork::ctl {

namespace {

struct InputEncoding {
    const char* name;
    const char* icuName;
};
// The first name is matched against the user's, the second goes to ICU. inputEncodingNames in the
// header lists the first names by hand, so a new row needs both places changed.
constexpr InputEncoding inputEncodings[] = {{"gbk", "GBK"},           {"gb18030", "GB18030"},
                                            {"big5", "Big5"},         {"utf-16le", "UTF-16LE"},
                                            {"utf-16be", "UTF-16BE"}, {"utf-8", "UTF-8"}};

// Beyond a frame's budget, room for a voice tag or a CR LF that a cut must see whole.
constexpr qsizetype lookAhead = 64;

} // namespace

std::optional<QByteArray> inputEncodingNamed(const QString& name)
{
    for (const InputEncoding& known : inputEncodings)
        if (name.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0)
            return QByteArray(known.icuName);
    return std::nullopt;
}

QStringList inputEncodingList()
{
    QStringList names;
    for (const InputEncoding& known : inputEncodings)
        names << QLatin1String(known.name);
    return names;
}

// With a three-byte mark taken off, startOffset is 3 and error offsets still count from the
// input's first byte. An encoding ICU can't open leaves the converter null: decode() then fails
// with errorOffset() still -1, so callers ask isValid() first.
TextDecoder::TextDecoder(const QByteArray& encoding, qint64 startOffset) : consumed_(startOffset)
{
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(encoding.constData(), &status);
    if (U_FAILURE(status)) {
        converter_ = nullptr;
        return;
    }
    // ICU would otherwise put a substitute character in place of a bad sequence and go on;
    // stopping is what lets decode() report it.
    ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

TextDecoder::~TextDecoder()
{
    if (converter_)
        ucnv_close(converter_);
}

bool TextDecoder::decode(QByteArrayView bytes, bool last, QString& text)
{
    // A decoder that has failed stays failed, so errorOffset() keeps telling the first bad place.
    if (!converter_ || errorOffset_ >= 0)
        return false;
    const char* source = bytes.data();
    const char* const limit = source + bytes.size();
    std::array<UChar, 4096> buffer;
    std::array<int32_t, 4096> offsets;
    for (;;) {
        UChar* target = buffer.data();
        UErrorCode status = U_ZERO_ERROR;
        const char* const before = source;
        // ICU counts the offsets from the bytes of a character begun in an
        // earlier piece, which it still holds.
        UErrorCode ignored = U_ZERO_ERROR;
        const qint64 base = consumed_ - std::max(0, ucnv_toUCountPending(converter_, &ignored));
        ucnv_toUnicode(converter_, &target, buffer.data() + buffer.size(), &source, limit,
                       offsets.data(), last, &status);
        const qsizetype produced = target - buffer.data();
        for (qsizetype i = 0; i < produced; ++i) {
            if (buffer[size_t(i)] != 0xFEFF)
                continue;
            text.append(reinterpret_cast<const QChar*>(buffer.data()), i);
            // ICU gives a negative offset where it can't tell the source byte, hence the floor at
            // 0.
            errorOffset_ = base + std::max(0, offsets[size_t(i)]);
            byteOrderMarkFound_ = true;
            return false;
        }
        text.append(reinterpret_cast<const QChar*>(buffer.data()), produced);
        // Counted before the overflow check, so that each further round through the buffer starts
        // from the right base.
        consumed_ += source - before;
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status)) {
            char invalid[32];
            int8_t length = sizeof invalid;
            ignored = U_ZERO_ERROR;
            ucnv_getInvalidChars(converter_, invalid, &length, &ignored);
            // The bad bytes are already in consumed_, even those from an earlier piece: 10
            // consumed with 2 invalid puts the error at 8.
            errorOffset_ = consumed_ - (U_SUCCESS(ignored) ? length : 0);
            return false;
        }
        return true;
    }
}

ByteOrderMark byteOrderMark(QByteArrayView head, bool atEnd, const QByteArray& encoding,
                            bool encodingChosen)
{
    struct Mark {
        QByteArrayView bytes;
        const char* encoding;
    };
    static const Mark marks[] = {
        {"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const Mark& mark : marks) {
        // An empty head also waits, as it begins every mark. At the end of input a lone EF is no
        // mark and stays in the text.
        if (head.size() < mark.bytes.size() && !atEnd && mark.bytes.startsWith(head))
            return {ByteOrderMark::Status::NeedMore, {}, 0};
        if (!head.startsWith(mark.bytes))
            continue;
        // The mark says what the text is, unless the user said otherwise.
        const QByteArray marked(mark.encoding);
        if (!encodingChosen || ucnv_compareNames(marked.constData(), encoding.constData()) == 0)
            return {ByteOrderMark::Status::Known, marked, int(mark.bytes.size())};
    }
    return {ByteOrderMark::Status::Known, encoding, 0};
}

QByteArray localeEncoding(const char* codeset)
{
    const QByteArray name(codeset ? codeset : "");
    if (name.isEmpty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII")
        return QByteArrayLiteral("UTF-8");
    return name;
}

bool isUtf8(const QByteArray& encoding)
{
    // ICU's comparison ignores case, hyphens and underscores, so "utf8" matches too.
    return ucnv_compareNames(encoding.constData(), "UTF-8") == 0;
}

std::optional<QStringList> decodeArguments(int argc, char* const argv[], const QByteArray& encoding,
                                           QString& error)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // A new decoder for each argument makes the offset count from that argument's own start; a
        // character cut off at its end is an error, since `last` is true.
        TextDecoder decoder(encoding);
        QString argument;
        if (!decoder.isValid()) {
            error = QStringLiteral("the locale's character set %1 is unknown")
                        .arg(QString::fromLatin1(encoding));
            return std::nullopt;
        }
        if (!decoder.decode(QByteArrayView(argv[i]), true, argument)) {
            error = QStringLiteral("argument %1 is not %2 text (the locale's): a bad byte at "
                                   "offset %3")
                        .arg(i)
                        .arg(QString::fromLatin1(encoding))
                        .arg(decoder.errorOffset());
            return std::nullopt;
        }
        arguments << argument;
    }
    return arguments;
}

QByteArray encodeForOutput(QStringView text, const QByteArray& encoding)
{
    // Printed a few times a frame: the usual name needs no look-up.
    if (encoding == "UTF-8" || isUtf8(encoding))
        return text.toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding.constData(), &status);
    if (U_FAILURE(status))
        return text.toUtf8();
    ucnv_setSubstChars(converter, "?", 1, &status);
    // An encoding that refuses a one-byte substitute keeps its own; that must not make the
    // conversion below fail.
    status = U_ZERO_ERROR;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    QByteArray bytes(
        qsizetype(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter))),
        Qt::Uninitialized);
    const int32_t length = ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()), source,
                                           int32_t(text.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return text.toUtf8();
    bytes.truncate(length);
    return bytes;
}

FrameTextStream::FrameTextStream(TextEncoding encoding, int maxTextBytes)
    : encoding_(encoding), maxTextBytes_(maxTextBytes)
{
}

// "a\r" followed by "\nb" gives one line break, because the held CR is put before the next piece.
void FrameTextStream::append(QStringView text)
{
    if (text.isEmpty())
        return;
    QString piece;
    if (carriageReturnHeld_)
        piece += QLatin1Char('\r');
    piece += text;
    // A CR at the end may be the first half of a CR LF still to come.
    carriageReturnHeld_ = piece.endsWith(QLatin1Char('\r'));
    if (carriageReturnHeld_)
        piece.chop(1);
    pending_ += toCrLf(fromCrLf(piece));
}

void FrameTextStream::end()
{
    if (carriageReturnHeld_)
        pending_ += QLatin1Char('\r');
    carriageReturnHeld_ = false;
    ended_ = true;
}

// With maxTextBytes_ 250 this is 564 UTF-16 units.
qsizetype FrameTextStream::window() const
{
    // Every character takes at least one byte, a surrogate pair at least one
    // for its two halves: this many characters always hold more than a frame.
    return 2 * qsizetype(maxTextBytes_) + lookAhead;
}

// The view points into pending_, so it is good only until the next append() or takePiece().
std::optional<QStringView> FrameTextStream::head() const
{
    if (!ended_ && pending_.size() < window())
        return std::nullopt;
    return QStringView(pending_).first(std::min(pending_.size(), window()));
}

void FrameTextStream::releaseToLineEnd()
{
    // For "ab\r\ncd" this releases 4 characters; with no line end the index is -1 and nothing is
    // added. An earlier, longer release is never taken back.
    released_ = std::max(released_, pending_.lastIndexOf(QLatin1Char('\n')) + 1);
}

void FrameTextStream::releaseAll()
{
    released_ = pending_.size();
}

void FrameTextStream::endAtBadByte()
{
    // No CR LF is completed any more: a CR held stays out, as the bad byte.
    carriageReturnHeld_ = false;
    ended_ = true;
    badEnd_ = true;
}

// Released text goes first and may give a short frame; otherwise a full window, or the ended text,
// is needed. Nothing is returned both when more input is wanted and when no text is left, which
// finished() tells apart.
std::optional<QString> FrameTextStream::takePiece()
{
    QStringView start;
    bool mayBeLast = true;
    if (released_ > 0) {
        start = QStringView(pending_).first(released_);
    } else if (const std::optional<QStringView> known = head()) {
        start = *known;
        // After a bad byte the last piece is the one it would have continued, so a piece goes out
        // only if another follows it.
        mayBeLast = !badEnd_;
    } else {
        return std::nullopt;
    }
    if (start.isEmpty())
        return std::nullopt;
    const QStringList pieces = splitIntoFrameTexts(start, encoding_, maxTextBytes_);
    if (pieces.isEmpty() || (!mayBeLast && pieces.size() < 2))
        return std::nullopt;
    QString piece = pieces.first();
    // Removing by length relies on the piece being exactly the start of pending_.
    pending_.remove(0, piece.size());
    // 300 released and a piece of 120 leave 180; a piece from the unreleased path leaves 0.
    released_ = std::max(qsizetype(0), released_ - piece.size());
    return piece;
}

} // namespace ork::ctl
