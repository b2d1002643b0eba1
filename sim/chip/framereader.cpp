/*
 * Cuts a byte stream into frames with a state machine that takes one byte at a time, so a frame
 * may be spread over many feed() calls. step() moves through the header, two length bytes, command
 * and parameters and collects them in frame_. A bad length or command goes to fail(), which
 * reports it and runs the leftover bytes through step() again.
 */
#include "chip/framereader.h"

#include "chip/chipprotocol.h"

#include <utility>

namespace ork::sim {

void FrameReader::feed(QByteArrayView bytes, const Sink& sink)
{
    for (const char byte : bytes)
        step(quint8(byte), sink);
}

QList<ReaderEvent> FrameReader::feed(QByteArrayView bytes)
{
    QList<ReaderEvent> events;
    feed(bytes, [&events](const ReaderEvent& event) { events.append(event); });
    return events;
}

void FrameReader::resync()
{
    state_ = State::Header;
    skipping_ = true;
    frame_.clear();
}

void FrameReader::step(quint8 byte, const Sink& sink)
{
    switch (state_) {
    case State::Header:
        if (byte == frameHeader) {
            skipping_ = false;
            frame_.clear();
            frame_.append(char(byte));
            state_ = State::LengthHigh;
        } else if (!skipping_) {
            // Marks the run of stray bytes as reported, so only its first byte gives an event.
            skipping_ = true;
            sink({ReaderEvent::Kind::NoHeader, {}, byte});
        }
        return;
    case State::LengthHigh:
        frame_.append(char(byte));
        state_ = State::LengthLow;
        return;
    case State::LengthLow:
        frame_.append(char(byte));
        // High byte first: 0x00 then 0x05 gives 5, a frame of 8 bytes with the three before the
        // command.
        length_ = (quint8(frame_[1]) << 8) | byte;
        if (length_ == 0 || length_ > maxLengthField)
            fail(ReaderEvent::Kind::BadLength, length_, sink);
        else
            state_ = State::Command;
        return;
    case State::Command:
        frame_.append(char(byte));
        if (!isKnownCommand(byte))
            fail(ReaderEvent::Kind::UnknownCommand, byte, sink);
        else if (length_ == 1)
            break;
        else
            state_ = State::Parameters;
        return;
    case State::Parameters:
        frame_.append(char(byte));
        if (frame_.size() < length_ + 3)
            return;
        break;
    }
    // The state goes back before the sink runs, so a resync() made by the sink is not overwritten.
    state_ = State::Header;
    sink({ReaderEvent::Kind::Frame, std::exchange(frame_, {}), 0});
}

// FD FD 00 gives the length 64768 and fails; FD 00 is then read again as the start of a frame.
void FrameReader::fail(ReaderEvent::Kind kind, int value, const Sink& sink)
{
    // The next frame may begin inside the bytes taken for this one.
    const QByteArray rest = frame_.mid(1);
    resync();
    sink({kind, {}, value});
    for (const char byte : rest)
        step(quint8(byte), sink);
}

} // namespace ork::sim
