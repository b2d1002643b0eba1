/*
 * Keeps a text as encoded lines packed into a vector of chunks and finds a line by searching the
 * chunks' starting line numbers. Reads locate the chunk, take the line's byte span and decode it
 * into a new QString. Appending works on the last chunk alone, while replacing elsewhere decodes
 * the lines of the touched chunks, packs them afresh and renumbers the chunks behind. Between
 * public calls each chunk holds at least one line, and the line count and length move in step with
 * the chunks.
 */
#include "bench/core/compacttext.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ork {

namespace {

// The mark shares a word with the offset, so a two-byte line starting at byte 10 is stored as
// 0x8000000A. The bit is free because a line joins others only while the chunk stays within
// chunkCapacity; a longer line sits alone at offset 0.
constexpr quint32 twoByteLine = 0x80000000u;
// Small enough that rewriting a chunk per typed key costs nothing, large
// enough that the per-chunk bookkeeping stays negligible.
constexpr qsizetype chunkCapacity = 32 * 1024;

// An empty text passes, so empty lines are stored as one-byte lines.
bool fitsOneByte(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

qsizetype encodedSize(QStringView text, bool twoBytes)
{
    return twoBytes ? 2 * text.size() : text.size();
}

void appendEncoded(QByteArray& bytes, QStringView text, bool twoBytes)
{
    // Two-byte lines are raw UTF-16 in host byte order, which decode copies straight back. The
    // Latin-1 branch loses characters unless fitsOneByte held for the text.
    if (twoBytes)
        bytes.append(reinterpret_cast<const char*>(text.utf16()), 2 * text.size());
    else
        bytes.append(text.toLatin1());
}

QString decode(const char* data, qsizetype size, bool twoBytes)
{
    if (!twoBytes)
        return QString::fromLatin1(data, size);
    QString text(size / 2, Qt::Uninitialized);
    // Copied rather than cast, because a two-byte line may begin at an odd offset behind one-byte
    // lines.
    std::memcpy(text.data(), data, size_t(size));
    return text;
}

struct LineSpan {
    qsizetype start;
    qsizetype size;
    bool twoBytes;
};

template <typename Chunk> LineSpan spanOf(const Chunk& chunk, qsizetype localLine)
{
    const quint32 word = chunk.lineStarts[localLine];
    const qsizetype start = word & ~twoByteLine;
    const qsizetype end = localLine + 1 < chunk.lineStarts.size()
                              ? qsizetype(chunk.lineStarts[localLine + 1] & ~twoByteLine)
                              : chunk.bytes.size();
    return {start, end - start, (word & twoByteLine) != 0};
}

template <typename Chunk> void placeLine(Chunk& chunk, QStringView text)
{
    const bool twoBytes = !fitsOneByte(text);
    // The start is the size before the bytes are added, so this must precede appendEncoded.
    chunk.lineStarts.append(quint32(chunk.bytes.size()) | (twoBytes ? twoByteLine : 0));
    appendEncoded(chunk.bytes, text, twoBytes);
}

// Calls the function once more than there are line breaks: "a\nb\n" yields "a", "b" and an empty
// line, and an empty text yields one empty line.
template <typename Function> void forEachLine(QStringView text, Function&& function)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), from);
        function(lineBreak < 0 ? text.mid(from) : text.mid(from, lineBreak - from));
        if (lineBreak < 0)
            return;
        from = lineBreak + 1;
    }
}

} // namespace

CompactText::CompactText()
{
    clear();
}

qsizetype CompactText::lineCount() const
{
    return lineCount_;
}

qsizetype CompactText::chunkOf(qsizetype line) const
{
    const auto after =
        std::upper_bound(chunks_.begin(), chunks_.end(), line,
                         [](qsizetype l, const Chunk& c) { return l < c.firstLine; });
    return qsizetype(after - chunks_.begin()) - 1;
}

QString CompactText::line(qsizetype index) const
{
    if (index < 0 || index >= lineCount_)
        return {};
    const Chunk& chunk = chunks_[size_t(chunkOf(index))];
    const LineSpan span = spanOf(chunk, index - chunk.firstLine);
    return decode(chunk.bytes.constData() + span.start, span.size, span.twoBytes);
}

qsizetype CompactText::lineLength(qsizetype index) const
{
    if (index < 0 || index >= lineCount_)
        return 0;
    const Chunk& chunk = chunks_[size_t(chunkOf(index))];
    const LineSpan span = spanOf(chunk, index - chunk.firstLine);
    // The length comes from the span alone, without decoding the line.
    return span.twoBytes ? span.size / 2 : span.size;
}

TextPoint CompactText::end() const
{
    return {lineCount_ - 1, lineLength(lineCount_ - 1)};
}

TextPoint CompactText::clamped(TextPoint point) const
{
    // Past the last line is the end, not a column of the last line, so that
    // clamping keeps two points in order and a range after the end holds
    // nothing.
    if (point.line < 0)
        return {};
    if (point.line >= lineCount_)
        return end();
    return {point.line, qBound(qsizetype(0), point.column, lineLength(point.line))};
}

QString CompactText::text() const
{
    QString whole;
    whole.reserve(length_);
    for (const Chunk& chunk : chunks_) {
        for (qsizetype local = 0; local < chunk.lineStarts.size(); ++local) {
            // The break goes before each line but the very first, across chunk borders too, so
            // none trails the text.
            if (chunk.firstLine + local > 0)
                whole += QLatin1Char('\n');
            const LineSpan span = spanOf(chunk, local);
            whole += decode(chunk.bytes.constData() + span.start, span.size, span.twoBytes);
        }
    }
    return whole;
}

QString CompactText::text(TextPoint from, TextPoint to) const
{
    from = clamped(from);
    to = clamped(to);
    if (to < from)
        std::swap(from, to);
    QString part;
    // Only the first and last lines are cut: in "abcd\nef", from {0, 2} to {1, 1} gives "cd\ne".
    for (qsizetype l = from.line; l <= to.line; ++l) {
        const QString whole = line(l);
        const qsizetype first = l == from.line ? from.column : 0;
        const qsizetype last = l == to.line ? to.column : whole.size();
        part += QStringView(whole).mid(first, last - first);
        if (l < to.line)
            part += QLatin1Char('\n');
    }
    return part;
}

// Leaves a new last chunk without lines, so the caller must place one at once. Growing the vector
// also invalidates references to chunks.
void CompactText::closeLastChunk()
{
    Chunk& last = chunks_.back();
    last.bytes.squeeze();
    last.lineStarts.squeeze();
    const qsizetype firstLine = last.firstLine + last.lineStarts.size();
    chunks_.emplace_back();
    chunks_.back().bytes.reserve(chunkCapacity);
    chunks_.back().firstLine = firstLine;
}

void CompactText::appendToLastLine(QStringView text)
{
    if (text.isEmpty())
        return;
    Chunk* chunk = &chunks_.back();
    const LineSpan span = spanOf(*chunk, chunk->lineStarts.size() - 1);
    const bool twoBytes = span.twoBytes || !fitsOneByte(text);
    // Widening doubles the bytes already there: "abcd" plus one character outside Latin-1 takes 2
    // * 4 + 2 = 10 bytes.
    const qsizetype grownSize =
        (twoBytes && !span.twoBytes ? 2 * span.size : span.size) + encodedSize(text, twoBytes);
    // A line alone in its chunk may outgrow the capacity; moving it would leave an empty chunk
    // behind.
    const bool onlyLine = chunk->lineStarts.size() == 1;
    const bool fits = onlyLine || span.start + grownSize <= chunkCapacity;
    if (twoBytes == span.twoBytes && fits) {
        appendEncoded(chunk->bytes, text, twoBytes);
        return;
    }
    // The line is written anew: wider, or in a chunk of its own so that lines
    // stay whole.
    QString grown = decode(chunk->bytes.constData() + span.start, span.size, span.twoBytes);
    grown += text;
    chunk->bytes.truncate(span.start);
    chunk->lineStarts.removeLast();
    // Comes after the line is removed, so that the new chunk's first line number is that of the
    // line being moved.
    if (!fits)
        closeLastChunk();
    placeLine(chunks_.back(), grown);
}

void CompactText::startLine(QStringView text)
{
    const Chunk& chunk = chunks_.back();
    if (chunk.bytes.size() + encodedSize(text, !fitsOneByte(text)) > chunkCapacity)
        closeLastChunk();
    // Fetched again, since `chunk` dangles if a chunk was just added.
    placeLine(chunks_.back(), text);
    ++lineCount_;
}

void CompactText::append(QStringView text)
{
    bool first = true;
    forEachLine(text, [&](QStringView line) {
        if (first)
            appendToLastLine(line);
        else
            startLine(line);
        first = false;
    });
    length_ += text.size();
}

TextPoint CompactText::replace(TextPoint from, TextPoint to, QStringView text)
{
    from = clamped(from);
    to = clamped(to);
    if (to < from)
        std::swap(from, to);
    if (from == to && to == end()) {
        append(text);
        return end();
    }
    // Counted, not read out: a range can be the whole of a long log.
    qsizetype removed = to.column - from.column;
    // Each line crossed adds its length and its break. From {0, 2} to {1, 1} with a first line of
    // 4 characters: 1 - 2 + 4 + 1 = 4.
    for (qsizetype l = from.line; l < to.line; ++l)
        removed += lineLength(l) + 1;
    const qsizetype firstChunk = chunkOf(from.line);
    const qsizetype lastChunk = chunkOf(to.line);
    const Chunk& last = chunks_[size_t(lastChunk)];
    const qsizetype firstLine = chunks_[size_t(firstChunk)].firstLine;
    const qsizetype endLine = last.firstLine + last.lineStarts.size();

    // The touched chunks' lines, with the replacement in place.
    QList<QString> lines;
    for (qsizetype l = firstLine; l < from.line; ++l)
        lines.append(line(l));
    const QString suffix = line(to.line).mid(to.column);
    QString joined = line(from.line).left(from.column);
    joined += text;
    joined += suffix;
    forEachLine(joined, [&](QStringView l) { lines.append(l.toString()); });
    // The suffix ends the last joined line, so taking off its length gives the column. Replacing
    // the "b" of "abc" with "X\nYZ" makes "aX" and "YZc", and the point is {1, 2}.
    const TextPoint after{from.line + text.count(QLatin1Char('\n')),
                          lines.constLast().size() - suffix.size()};
    for (qsizetype l = to.line + 1; l < endLine; ++l)
        lines.append(line(l));

    std::vector<Chunk> rebuilt(1);
    rebuilt.back().firstLine = firstLine;
    for (const QString& l : lines) {
        Chunk& current = rebuilt.back();
        // An empty chunk accepts a line of any size, so an oversized line never leaves an empty
        // chunk before it.
        if (!current.lineStarts.isEmpty() &&
            current.bytes.size() + encodedSize(l, !fitsOneByte(l)) > chunkCapacity) {
            current.bytes.squeeze();
            current.lineStarts.squeeze();
            // `current` dangles once the vector grows.
            const qsizetype nextLine = current.firstLine + current.lineStarts.size();
            rebuilt.emplace_back();
            rebuilt.back().firstLine = nextLine;
        }
        placeLine(rebuilt.back(), l);
    }
    const bool atEnd = size_t(lastChunk) + 1 == chunks_.size();
    // The text's last chunk keeps room for later appends; an inner one gives its spare memory
    // back.
    if (atEnd) {
        rebuilt.back().bytes.reserve(chunkCapacity);
    } else {
        rebuilt.back().bytes.squeeze();
        rebuilt.back().lineStarts.squeeze();
    }

    chunks_.erase(chunks_.begin() + firstChunk, chunks_.begin() + lastChunk + 1);
    const qsizetype afterRebuilt = firstChunk + qsizetype(rebuilt.size());
    chunks_.insert(chunks_.begin() + firstChunk, std::make_move_iterator(rebuilt.begin()),
                   std::make_move_iterator(rebuilt.end()));
    lineCount_ += lines.size() - (endLine - firstLine);
    length_ += text.size() - removed;
    renumberFrom(afterRebuilt);
    return after;
}

// Reads the chunk before each one, so `chunk` must be at least 1; replace ensures this by
// rebuilding at least one chunk.
void CompactText::renumberFrom(qsizetype chunk)
{
    for (size_t c = size_t(chunk); c < chunks_.size(); ++c)
        chunks_[c].firstLine = chunks_[c - 1].firstLine + chunks_[c - 1].lineStarts.size();
}

void CompactText::clear()
{
    // Swapping with an empty vector frees its storage, which std::vector::clear would keep.
    std::vector<Chunk>().swap(chunks_);
    chunks_.emplace_back();
    chunks_.back().bytes.reserve(chunkCapacity);
    // This start is the one empty line that appendToLastLine and end() count on.
    chunks_.back().lineStarts.append(0);
    lineCount_ = 1;
    length_ = 0;
}

qsizetype CompactText::storageBytes() const
{
    qsizetype bytes = qsizetype(chunks_.capacity() * sizeof(Chunk));
    // Counts capacities rather than sizes, so the last chunk's reserved room is included.
    for (const Chunk& chunk : chunks_)
        bytes += chunk.bytes.capacity() + chunk.lineStarts.capacity() * qsizetype(sizeof(quint32));
    return bytes;
}

} // namespace ork
