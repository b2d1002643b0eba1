#include "bench/textentrybox.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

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
    if (wordWrapMode() != QTextOption::WrapAnywhere) {
        const QTextDocument* text = document();
        const QTextBlock last = text->findBlock(position + charactersAdded);
        for (QTextBlock block = text->findBlock(position); block.isValid(); block = block.next()) {
            if (block.length() > longLineCharacters) {
                wrapAnywhere(true);
                return;
            }
            if (block == last)
                break;
        }
    } else if (charactersRemoved > 0 && !holdsLongLine()) {
        wrapAnywhere(false);
    }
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
    changingWrapMode_ = false;
}

} // namespace ork
