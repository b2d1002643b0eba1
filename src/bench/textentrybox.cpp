#include "bench/textentrybox.h"

#include <QFont>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace ork {

namespace {

bool hasLineLongerThan(QStringView text, qsizetype characters)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r') ||
            text[i] == QChar::ParagraphSeparator) {
            if (i - lineStart > characters)
                return true;
            lineStart = i + 1;
        }
    }
    return false;
}

} // namespace

TextEntryBox::TextEntryBox(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this, &TextEntryBox::followChange);
}

void TextEntryBox::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText() && hasLineLongerThan(source->text(), longLineCharacters))
        wrapAnywhere(true);
    QPlainTextEdit::insertFromMimeData(source);
}

void TextEntryBox::followChange(int position, int charactersRemoved, int charactersAdded)
{
    // A new wrap mode is reported as a change of the whole text.
    if (changingWrapMode_)
        return;
    bool longLineAdded = false;
    const QTextDocument* text = document();
    const QTextBlock last = text->findBlock(position + charactersAdded);
    for (QTextBlock block = text->findBlock(position); block.isValid(); block = block.next()) {
        if (block.length() > longLineCharacters) {
            longLineAdded = true;
            // The caret, the selection and each paint ask the block's layout
            // where characters are; without its glyphs kept, every question
            // shapes the whole line again.
            block.layout()->setCacheEnabled(true);
        }
        if (block == last)
            break;
    }
    if (longLineAdded)
        wrapAnywhere(true);
    else if (charactersRemoved > 0 && wordWrapMode() == QTextOption::WrapAnywhere &&
             !holdsLongLine())
        wrapAnywhere(false);
}

bool TextEntryBox::holdsLongLine() const
{
    if (document()->characterCount() <= longLineCharacters)
        return false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.length() > longLineCharacters)
            return true;
    }
    return false;
}

void TextEntryBox::wrapAnywhere(bool anywhere)
{
    const auto mode =
        anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() == mode)
        return;
    changingWrapMode_ = true;
    setWordWrapMode(mode);
    // Shaping a long line costs more than laying it out; the box's own text,
    // letters, digits and CJK characters, reads the same without it. Only
    // what the font sets here is the box's own: the rest follows the window.
    QFont shaping;
    shaping.setStyleStrategy(anywhere ? QFont::PreferNoShaping : QFont::PreferDefault);
    shaping.setKerning(!anywhere);
    setFont(shaping);
    changingWrapMode_ = false;
}

} // namespace ork
