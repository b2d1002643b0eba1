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

} // namespace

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
        }
        pieces.append(rest.first(length).toString());
        rest = rest.sliced(length);
    }
    return pieces;
}

} // namespace ork
