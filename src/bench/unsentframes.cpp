/*
 * Lists frames left unsent as one text: the total of missing bytes, then a part for each partly
 * sent frame or run of equal whole ones. unsentFramesText puts the text built by
 * unsentFramesDetail into a further message.
 */
#include "bench/unsentframes.h"

#include "core/messages.h"
#include "protocol/commandframe.h"

#include <QStringList>

namespace ork {

QString unsentFramesText(const QList<UnsentFrame>& frames, QStringView hexPrefix)
{
    if (frames.isEmpty())
        return {};
    return messages::unsentFrames.arg(unsentFramesDetail(frames, hexPrefix));
}

QString unsentFramesDetail(const QList<UnsentFrame>& frames, QStringView hexPrefix)
{
    if (frames.isEmpty())
        return {};
    bool cut = false;
    qint64 total = 0;
    QStringList parts;
    for (qsizetype i = 0; i < frames.size();) {
        const UnsentFrame& frame = frames[i];
        const QString head = hexByteText(frame.head, hexPrefix) +
                             (frame.head.isEmpty() ? QString() : QStringLiteral(" ")) +
                             (frame.size > frame.head.size() ? QStringLiteral("…") : QString());
        total += frame.unsentBytes;
        // Some of this frame has gone out already, so it is listed by itself, outside any run, and
        // brings the warning at the end.
        if (frame.unsentBytes < frame.size) {
            cut = true;
            parts << messages::unsentFramePart.arg(head).arg(frame.size).arg(frame.unsentBytes);
            ++i;
            continue;
        }
        // Three equal frames of 10 unsent bytes add 30 to the total and make one part with a run
        // of 3.
        qsizetype run = 1;
        while (i + run < frames.size() && frames[i + run] == frame) {
            total += frame.unsentBytes;
            ++run;
        }
        parts << (run == 1 ? messages::unsentWholeFrame.arg(head).arg(frame.size)
                           : messages::unsentWholeFrames.arg(head).arg(frame.size).arg(run));
        i += run;
    }
    return messages::unsentBytes.arg(total).arg(parts.join(messages::unsentFramesSeparator)) +
           (cut ? messages::cutFrameWarning : QString());
}

} // namespace ork
