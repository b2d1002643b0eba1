/*
 * Writes a BoardEvent as text for a log: the time, what happened, and the bytes sent back.
 * eventLine() puts the line together, description() picks the wording by kind of event, and frames
 * the chip took go on to frameDescription(), which adds spoken text or stored bytes where the
 * command has them. Nothing is kept between calls.
 */
#include "chip/eventtext.h"

#include "chip/textdecoding.h"

namespace ork::sim {

namespace {

constexpr qsizetype storedBytesShown = 16;

QString hexBytes(QByteArrayView bytes)
{
    QStringList groups;
    // The cast matters where char is signed: 0xFD would otherwise be formatted as a negative
    // number.
    for (const char byte : bytes)
        groups << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    return groups.join(QLatin1Char(' '));
}

QString seconds(SimTime time)
{
    return QString::number(double(time.count()) / 1000.0, 'f', 3);
}

QString spokenPart(const BoardEvent& event)
{
    // A code without a name gives a null pointer, shown as "?".
    const char* name = encodingName(quint8(event.encoding));
    QString part = QLatin1String(name ? name : "?") + QStringLiteral(" \"") +
                   oneLineText(event.text) + QLatin1Char('"');
    if (!event.textClean)
        part += QStringLiteral(" (undecodable bytes shown as \uFFFD)");
    part += event.tags.isEmpty() ? QStringLiteral(", no tags")
                                 : QStringLiteral(", tags ") + event.tags.join(QLatin1Char(' '));
    return part + QStringLiteral(", speaks ") + seconds(event.speaking) + QStringLiteral(" s");
}

QString frameDescription(const BoardEvent& event)
{
    const QString name = QLatin1String(commandName(event.command));
    switch (event.command) {
    case command::synthesis:
        return name + QLatin1Char(' ') + spokenPart(event);
    case command::cachePlay:
        return name + QStringLiteral(" %1x ").arg(event.repeats) + spokenPart(event);
    case command::cacheStore: {
        // The count is the full size though the bytes are cut: 20 stored bytes read "20 bytes",
        // then 16 hex pairs and " ...".
        QString text =
            name +
            QStringLiteral(" section %1: %2 bytes ").arg(event.section).arg(event.stored.size()) +
            hexBytes(
                QByteArrayView(event.stored).first(qMin(event.stored.size(), storedBytesShown)));
        if (event.stored.size() > storedBytesShown)
            text += QStringLiteral(" ...");
        return text;
    }
    default:
        return name;
    }
}

QString description(const BoardEvent& event)
{
    switch (event.kind) {
    case BoardEvent::Kind::PowerUp:
        return QStringLiteral("power-up");
    case BoardEvent::Kind::SpeechEnded:
        return QStringLiteral("speech ended");
    case BoardEvent::Kind::Frame:
        return frameDescription(event);
    case BoardEvent::Kind::BadFrame:
    case BoardEvent::Kind::IgnoredAsleep:
        break;
    }
    QString text = event.kind == BoardEvent::Kind::IgnoredAsleep
                       ? QStringLiteral("asleep, ignored: ")
                       : QString();
    // A whole frame that arrives during sleep has no problem text, so it is named instead:
    // "asleep, ignored: stop (4 bytes)".
    if (event.problem.isEmpty())
        return text + QStringLiteral("%1 (%2 bytes)")
                          .arg(QLatin1String(commandName(event.command)))
                          .arg(event.frameSize);
    text += QStringLiteral("bad frame");
    // Faults found before a frame was complete leave the size at 0 and get no brackets; a refused
    // frame reads "bad frame (cache play, 5 bytes): repeat count 0".
    if (event.frameSize > 0)
        text += QStringLiteral(" (%1, %2 bytes)")
                    .arg(QLatin1String(commandName(event.command)))
                    .arg(event.frameSize);
    return text + QStringLiteral(": ") + event.problem;
}

} // namespace

QString oneLineText(QStringView text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r':
            line += QStringLiteral("\\r");
            break;
        case u'\n':
            line += QStringLiteral("\\n");
            break;
        case u'\t':
            line += QStringLiteral("\\t");
            break;
        // Escaped as well, so that a backslash followed by n in the text can't be mistaken for a
        // line break.
        case u'\\':
            line += QStringLiteral("\\\\");
            break;
        // spokenPart() puts the text in quotes, so a quote inside it must not look like the end.
        case u'"':
            line += QStringLiteral("\\\"");
            break;
        default:
            // The remaining control characters, 0x7F to 0x9F included, become hex: 0x1B turns into
            // \x1b. Everything else stays, surrogate pairs too, as their halves pass through in
            // order.
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
                line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                line += c;
        }
    }
    return line;
}

QString eventLine(const BoardEvent& event)
{
    // Nine places keep the columns aligned up to 99999.999 s; longer times are not cut, they just
    // push the line to the right.
    QString line = seconds(event.at).rightJustified(9) + QStringLiteral("  ") + description(event);
    line += event.answer.isEmpty() ? QStringLiteral(" -> no answer")
                                   : QStringLiteral(" -> ") + hexBytes(event.answer);
    return line;
}

} // namespace ork::sim
