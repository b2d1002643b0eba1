#include "link/outgoingframes.h"

#include <algorithm>

namespace ork {

void OutgoingFrames::queued(QByteArrayView frame)
{
    if (frame.isEmpty())
        return;
    queuedTotal_ += frame.size();
    entries_.push_back({frame.first(std::min(frame.size(), headBytes)).toByteArray(),
                        frame.size(), queuedTotal_});
}

void OutgoingFrames::handedOn(qint64 bytes)
{
    handedTotal_ = std::min(queuedTotal_, handedTotal_ + std::max<qint64>(0, bytes));
    while (!entries_.empty() && entries_.front().end + downstreamWindow <= handedTotal_)
        entries_.pop_front();
}

QList<UnsentFrame> OutgoingFrames::unsent(qint64 heldDownstream) const
{
    const qint64 sentUpTo =
        std::max<qint64>(0, handedTotal_ - std::clamp<qint64>(heldDownstream, 0, downstreamWindow));
    QList<UnsentFrame> frames;
    for (const Entry& entry : entries_) {
        if (entry.end <= sentUpTo)
            continue;
        const qint64 start = entry.end - entry.size;
        frames.append({entry.head, entry.size, entry.end - std::max(start, sentUpTo)});
    }
    return frames;
}

void OutgoingFrames::clear()
{
    entries_.clear();
    queuedTotal_ = handedTotal_ = 0;
}

} // namespace ork
