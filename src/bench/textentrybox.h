#pragma once

#include <QPlainTextEdit>

namespace ork {

// Qt's plain text box for the operator's own text (`Text3`, `Text5`), tuned to
// stay quick with lines of any length. Laying out a line that has no break
// opportunity (no blank, no CJK character) at word boundaries costs time
// growing with the square of its length: a megabyte took over a minute. While
// the box holds a line longer than `longLineCharacters`, it wraps anywhere,
// which costs time in proportion to the line, without text shaping, and keeps
// the long line's glyphs between layouts; otherwise it wraps at word
// boundaries as a stock box does.
class TextEntryBox : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int longLineCharacters = 4096;

    explicit TextEntryBox(QWidget* parent = nullptr);

protected:
    // A paste into a line already laid out is laid out at once, before the
    // document reports the change: the wrap mode is chosen first.
    void insertFromMimeData(const QMimeData* source) override;

private:
    void followChange(int position, int charactersRemoved, int charactersAdded);
    bool holdsLongLine() const;
    void wrapAnywhere(bool anywhere);

    bool changingWrapMode_ = false;
};

} // namespace ork
