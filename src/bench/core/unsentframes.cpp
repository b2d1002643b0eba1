/*
 * Builds the log text for frames that had not fully left when the serial port closed: the total of
 * unsent bytes, then the frames in order, with runs of equal, wholly unsent ones folded into one
 * entry.
 */
#include "bench/core/unsentframes.h"

#include "protocol/commandframe.h"

#include <QStringList>

namespace ork {

QString unsentFramesText(const QList<UnsentFrame>& frames, QStringView hexPrefix)
{
    if (frames.isEmpty())
        return {};
    qint64 total = 0;
    QStringList parts;
    for (qsizetype i = 0; i < frames.size();) {
        const UnsentFrame& frame = frames[i];
        // The ellipsis tells that the head is only the beginning of a longer frame.
        const QString head = hexByteText(frame.head, hexPrefix) +
                             (frame.size > frame.head.size() ? QStringLiteral("…") : QString());
        total += frame.unsentBytes;
        if (frame.unsentBytes < frame.size) {
            parts << QStringLiteral("帧 %1（%2 字节）未发出 %3 字节")
                         .arg(head)
                         .arg(frame.size)
                         .arg(frame.unsentBytes);
            ++i;
            continue;
        }
        // Three equal 10-byte frames in a row give one entry with the count 3, and add 30 to the
        // total.
        qsizetype run = 1;
        while (i + run < frames.size() && frames[i + run] == frame) {
            total += frame.unsentBytes;
            ++run;
        }
        // The count is given last, so it fills %3 although it is printed first.
        parts << (run == 1 ? QStringLiteral("帧 %1（%2 字节）整帧未发出").arg(head).arg(frame.size)
                           : QStringLiteral("%3 帧 %1（各 %2 字节）整帧未发出")
                                 .arg(head)
                                 .arg(frame.size)
                                 .arg(run));
        i += run;
    }
    return QStringLiteral("串口关闭前对方未收完，未发出 %1 字节：").arg(total) +
           parts.join(QStringLiteral("；")) + QStringLiteral("\r\n");
}

} // namespace ork
