#pragma once

#include "synthesis/encodingmarks.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QPlainTextEdit;
class QTextBlock;

namespace ork {

// Marks in the send box what the chip will not get as written: a wavy
// underline under a character the chosen encoding can't carry and under a
// tag the chip does not know, a light dotted one under a character that goes
// out in another form; each with a tooltip naming what is sent. The marks are
// formats of the box's layout only, as a QSyntaxHighlighter's are: the text,
// and so every byte 合成 sends, stay as they are.
//
// Only what is on screen is marked, once the event that changed it is done:
// a QSyntaxHighlighter goes through every block the change touched, with a
// format per character, which made a 10 MB paste take twice as long.
class SendBoxMarks final : public QObject {
    Q_OBJECT
public:
    using CodeTablePath = std::function<QString()>;

    // Marks `box`'s text (GBK until setEncoding() says otherwise); the code
    // table for Big5 and UTF-16 is read from `codeTablePath()` whenever the
    // encoding changes.
    SendBoxMarks(QPlainTextEdit* box, CodeTablePath codeTablePath);

    // 编码选择's entry 0 to 4: what is on screen is marked again at once.
    void setEncoding(int entry);
    // The tooltip of the mark over the character at `position` of the
    // document, or empty.
    QString toolTipAt(int position) const;
    // Marks what is on screen now, as the next pass would.
    void markVisibleText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markBlock(const QTextBlock& block, int from, int to);
    QString toolTip(const TextMark& mark, QStringView text) const;

    QPlainTextEdit* box_;
    QWidget* viewport_;
    CodeTablePath codeTablePath_;
    std::unique_ptr<TextMarker> marker_;
    // Bumped with each new encoding: blocks marked before are marked again.
    quint64 generation_ = 1;
    QTimer pass_;
    bool marking_ = false;
};

} // namespace ork
