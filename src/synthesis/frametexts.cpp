#include "synthesis/frametexts.h"

namespace ork {

namespace {

bool endsASentence(QChar c)
{
    switch (c.unicode()) {
    case u'。':
    case u'！':
    case u'？':
    case u'；':
    case u'\n':
        return true;
    default:
        return false;
    }
}

// The length of `fitting` up to and including its last sentence end, or 0.
qsizetype lastSentenceEnd(QStringView fitting)
{
    for (qsizetype i = fitting.size(); i > 0; --i) {
        if (endsASentence(fitting[i - 1]))
            return i;
    }
    return 0;
}

// A voice tag is a short ASCII text in square brackets ("[v3]", "[m51]",
// "[=diao4]"); a ']' further away closes no tag.
constexpr qsizetype longestTagBody = 12;

bool mayBeInATag(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'[' && c != u']';
}

// Where the tag that `cut` falls inside starts, or `cut` itself when no
// tag spans it.
qsizetype startOfTagAround(QStringView text, qsizetype cut)
{
    qsizetype open = cut - 1;
    while (open >= 0 && cut - open <= longestTagBody + 1 && mayBeInATag(text[open]))
        --open;
    if (open < 0 || text[open] != u'[')
        return cut;
    for (qsizetype close = cut; close < text.size() && close - open - 1 <= longestTagBody;
         ++close) {
        if (text[close] == u']')
            return open;
        if (!mayBeInATag(text[close]))
            break;
    }
    return cut;
}

} // namespace

qsizetype cutOutsideTags(QStringView text, qsizetype cut)
{
    if (cut <= 0 || cut >= text.size())
        return cut;
    const qsizetype tagStart = startOfTagAround(text, cut);
    return tagStart > 0 ? tagStart : cut;
}

QStringList splitIntoFrameTexts(QStringView crLfText, TextEncoding encoding, int maxTextBytes)
{
    QStringList pieces;
    QStringView rest = crLfText;
    while (!rest.isEmpty()) {
        const TextCut cut = cutToBudget(rest, encoding, maxTextBytes);
        if (cut.length == 0)
            break; // a budget below one character: nothing more fits
        qsizetype length = cut.length;
        if (length < rest.size()) {
            if (const qsizetype sentence = lastSentenceEnd(rest.first(length)))
                length = sentence;
            // The chip reads half a tag as text in both frames; a tag wider
            // than the budget is the one thing still cut.
            length = cutOutsideTags(rest, length);
        }
        pieces.append(rest.first(length).toString());
        rest = rest.sliced(length);
    }
    return pieces;
}

} // namespace ork
