#pragma once

#include "synthesis/textencoder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace ork {

// What the chip gets for a stretch of text that is not what the operator wrote.
enum class MarkKind : quint8 {
    // The encoding has no code for the character: `bytes` go out instead
    // (Big5's blank A1 40, "?", or GBK bytes a GB2312 reader can't read).
    NotCarried,
    // The character goes out as another form of it (a Taiwan form, a
    // variant), `sentAs`; not an error.
    OtherForm,
    // Square brackets that look like a voice tag the chip does not know: it
    // reads them as text.
    MalformedTag,
};

enum class TagFault : quint8 {
    None,
    UnknownLetter,   // [q1]
    ValueOutOfRange, // [v11], [x3]
    BadValue,        // [v*], [v], [d1], [=ma9]
    NeverClosed,     // [v5 with no ']' after it
};

struct TextMark {
    // In code units of the text given.
    qsizetype start = 0;
    qsizetype length = 0;
    MarkKind kind = MarkKind::NotCarried;
    // NotCarried and OtherForm: the bytes the character goes out as.
    QByteArray bytes;
    // OtherForm: the character those bytes stand for.
    QString sentAs;
    // MalformedTag: what is wrong, and for a value out of range the values
    // the tag takes ("0-10", "3, 51-55").
    TagFault tagFault = TagFault::None;
    QString allowedValues;

    bool operator==(const TextMark&) const = default;
};

// Finds the marks of texts in one encoding. Each character is judged once
// and remembered, so a long text costs a table look-up per character; make a
// new marker when the encoding or the code table changes.
class TextMarker {
public:
    // `table` may be null for GB2312 and GBK; for Big5 and UTF-16 without a
    // table no character is judged (the requests refuse to send then).
    TextMarker(TextEncoding encoding, std::shared_ptr<CodeTable> table);

    TextEncoding encoding() const { return encoding_; }

    // The marks of `text` in order of their start. A line break is CR LF or
    // LF; marks never span one.
    QList<TextMark> marks(QStringView text);

private:
    enum class Verdict : quint8 { Unknown, Carried, Marked };

    void markCharacter(QStringView character, qsizetype start, QList<TextMark>& marks);

    TextEncoding encoding_;
    std::shared_ptr<CodeTable> table_;
    bool judges_ = true;
    std::vector<Verdict> verdicts_;
    QHash<char16_t, TextMark> markedCharacters_;
};

// The marks of one text; a marker made for the call.
QList<TextMark> textMarks(QStringView text, TextEncoding encoding,
                          std::shared_ptr<CodeTable> table);

// Whether the body of a tag (the text between '[' and ']', "v5", "=diao4")
// is one the chip knows; `allowedValues` gets the range of a known letter.
TagFault checkTagBody(QStringView body, QString* allowedValues = nullptr);

} // namespace ork
