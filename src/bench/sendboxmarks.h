#pragma once

#include "synthesis/encodingmarks.h"

#include <QSyntaxHighlighter>

#include <functional>
#include <memory>

class QPlainTextEdit;

namespace ork {

// Marks in the send box what the chip will not get as written: a wavy
// underline under a character the chosen encoding can't carry and under a
// tag the chip does not know, a light dotted one under a character that goes
// out in another form; each with a tooltip naming what is sent. The marks are
// formats of the box's layout only: the text, and so every byte 合成 sends,
// stay as they are.
class SendBoxMarks final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    using CodeTablePath = std::function<QString()>;

    // Marks `box`'s text (GBK until setEncoding() says otherwise); the code
    // table for Big5 and UTF-16 is read from `codeTablePath()` whenever the
    // encoding changes.
    SendBoxMarks(QPlainTextEdit* box, CodeTablePath codeTablePath);

    // 编码选择's entry 0 to 4: the text is marked again at once.
    void setEncoding(int entry);
    // The tooltip of the mark over the character at `position` of the
    // document, or empty.
    QString toolTipAt(int position) const;

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString toolTip(const TextMark& mark, QStringView text) const;

    QPlainTextEdit* box_;
    CodeTablePath codeTablePath_;
    std::unique_ptr<TextMarker> marker_;
};

} // namespace ork
