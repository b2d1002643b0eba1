#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>

namespace ork::sim {

// One thing the reader found in the byte stream.
struct ReaderEvent {
    enum class Kind {
        Frame,          // a whole frame: header, length, command, parameters
        NoHeader,       // a byte other than 0xFD where a frame must start
        BadLength,      // length field 0 or over 4093
        UnknownCommand, // a command code the chip does not know
    };
    Kind kind = Kind::Frame;
    QByteArray frame; // Frame only
    int value = 0;    // NoHeader: the byte; BadLength: the length; UnknownCommand: the code

    bool operator==(const ReaderEvent&) const = default;
};

// Reassembles frames from a byte stream cut anywhere. After any fault it
// skips silently to the next 0xFD, starting with the byte after the header
// that began the bad frame, so one fault gives one event.
class FrameReader {
public:
    using Sink = std::function<void(const ReaderEvent&)>;

    // Hands each event to `sink` as soon as its last byte is read, so the
    // sink may resync() before the next byte is looked at.
    void feed(QByteArrayView bytes, const Sink& sink);
    QList<ReaderEvent> feed(QByteArrayView bytes);

    // Drops a partial frame and skips to the next 0xFD: after a frame the
    // chip refused, or when the rest of a frame never came.
    void resync();

    bool inFrame() const { return state_ != State::Header; }
    qsizetype bytesOfFrame() const { return frame_.size(); }
    // The size the frame in progress announced; 0 before its length is known.
    int announcedSize() const { return state_ >= State::Command ? length_ + 3 : 0; }

private:
    enum class State { Header, LengthHigh, LengthLow, Command, Parameters };
    void step(quint8 byte, const Sink& sink);
    void fail(ReaderEvent::Kind kind, int value, const Sink& sink);

    State state_ = State::Header;
    bool skipping_ = false;
    int length_ = 0;
    QByteArray frame_;
};

} // namespace ork::sim
