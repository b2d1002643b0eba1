#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <compare>
#include <vector>

namespace ork {

// A place in a text: the line, and the offset in UTF-16 units within it.
struct TextPoint {
    qsizetype line = 0;
    qsizetype column = 0;

    friend bool operator==(const TextPoint&, const TextPoint&) = default;
    friend auto operator<=>(const TextPoint&, const TextPoint&) = default;
};

// A multi-line text kept in about as few bytes as its characters need: a line
// that is all Latin-1 takes one byte per character, any other line two. Lines
// sit whole in chunks of bounded size, so appending never moves what came
// before and an edit rewrites only the chunks it touches. Line breaks are '\n'
// and are not stored; an empty text is one empty line.
class CompactText {
public:
    CompactText();

    qsizetype lineCount() const;
    QString line(qsizetype index) const;
    qsizetype lineLength(qsizetype index) const;
    // Characters, counting each line break as one.
    qsizetype length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    TextPoint end() const;
    // The nearest point that exists.
    TextPoint clamped(TextPoint point) const;

    QString text() const;
    QString text(TextPoint from, TextPoint to) const;

    void append(QStringView text);
    // Replaces the text between the two points (in either order) and returns
    // the point after the inserted text.
    TextPoint replace(TextPoint from, TextPoint to, QStringView text);
    void clear();

    // Bytes held for the characters and the line index.
    qsizetype storageBytes() const;

private:
    struct Chunk {
        QByteArray bytes;
        // Where each line starts in `bytes`; the top bit marks a two-byte line.
        QList<quint32> lineStarts;
        qsizetype firstLine = 0;
    };

    qsizetype chunkOf(qsizetype line) const;
    void appendToLastLine(QStringView text);
    void startLine(QStringView text);
    void closeLastChunk();
    void renumberFrom(qsizetype chunk);

    std::vector<Chunk> chunks_;
    qsizetype lineCount_ = 1;
    qsizetype length_ = 0;
};

} // namespace ork
