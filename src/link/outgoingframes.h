#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <deque>

namespace ork {

// A frame (or frame piece) the link accepted that did not wholly leave.
struct UnsentFrame {
    QByteArray head; // its first bytes, as the echo shows them
    qint64 size = 0;
    qint64 unsentBytes = 0;
    bool operator==(const UnsentFrame&) const = default;
};

// Whether written bytes begin a frame or go on with the one before (the
// second piece of a long frame).
enum class FramePart { Start, Continuation };

// Which written frames are still queued, in order of writing; the bytes
// handed on to the line leave them in that order.
class OutgoingFrames {
public:
    static constexpr qsizetype headBytes = 4;

    void queued(QByteArrayView bytes, FramePart part = FramePart::Start);
    // Of the bytes queued, all but the last `upstream` have been handed on,
    // and the driver holds the last `downstream` of those handed on. Frames
    // wholly past both but the last are forgotten: a driver's queue only ever grows by
    // bytes handed on later.
    void stillHeld(qint64 upstream, qint64 downstream = 0);
    // Bytes queued and not yet handed on.
    qint64 pendingBytes() const { return queuedTotal_ - handedTotal_; }
    // The frames not wholly sent, when the last `heldDownstream` bytes handed
    // on are still waiting further down (the driver's output queue).
    QList<UnsentFrame> unsent(qint64 heldDownstream = 0) const;
    void clear();

private:
    struct Entry {
        QByteArray head;
        qint64 size;
        qint64 end; // offset just past its last byte
    };
    std::deque<Entry> entries_;
    qint64 queuedTotal_ = 0;
    qint64 handedTotal_ = 0;
};

} // namespace ork
