#include "link/outgoingframes.h"

#include <algorithm>

namespace ork {

void OutgoingFrames::queued(QByteArrayView bytes, FramePart part)
{
    if (bytes.isEmpty())
        return;
    queuedTotal_ += bytes.size();
    // Every entry ends where the next queued bytes begin, so a continuation
    // always extends the last one.
    if (part == FramePart::Continuation && !entries_.empty()) {
        entries_.back().size += bytes.size();
        entries_.back().end = queuedTotal_;
        return;
    }
    entries_.push_back(
        {bytes.first(std::min(bytes.size(), headBytes)).toByteArray(), bytes.size(), queuedTotal_});
}

void OutgoingFrames::stillHeld(qint64 upstream, qint64 downstream)
{
    handedTotal_ =
        std::max(handedTotal_, queuedTotal_ - std::clamp<qint64>(upstream, 0, queuedTotal_));
    const qint64 leftDriver = handedTotal_ - std::clamp<qint64>(downstream, 0, handedTotal_);
    // The last frame stays known even when it has wholly left: the next
    // write may be its continuation.
    while (entries_.size() > 1 && entries_.front().end <= leftDriver)
        entries_.pop_front();
}

QList<UnsentFrame> OutgoingFrames::unsent(qint64 heldDownstream) const
{
    const qint64 sentUpTo = handedTotal_ - std::clamp<qint64>(heldDownstream, 0, handedTotal_);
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
