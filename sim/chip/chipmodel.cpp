/*
 * Plays the chip as a state machine on the time its caller passes in. receive() first settles what
 * fell due, then feeds the frame reader, whose events go through handleReaderEvent() and
 * handleFrame() to the handler for the command. Outcomes end in report(), directly or by way of
 * refuse(), which adds the answer bytes to the caller's output and tells the observer. Speech and
 * half-received frames are the two things that wait on time: advanceTo() completes them and
 * nextDeadline() says when.
 */
#include "chip/chipmodel.h"

#include "chip/textdecoding.h"

namespace ork::sim {

namespace {

QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

BoardEvent eventAt(SimTime at, BoardEvent::Kind kind)
{
    BoardEvent event;
    event.at = at;
    event.kind = kind;
    return event;
}

} // namespace

void ChipModel::setCharactersPerSecond(double charactersPerSecond)
{
    // The factor stretches or shrinks natural times: 40 characters a second gives 4 / 40 = 0.1, so
    // 250 ms become 25 ms. Speech already running keeps the length it started with.
    if (charactersPerSecond > 0)
        paceFactor_ = naturalCharactersPerSecond / charactersPerSecond;
}

SimTime ChipModel::paced(SimTime naturalTime) const
{
    // Zero passes through unscaled, because speak() takes it to mean that there is nothing to say.
    if (naturalTime <= SimTime(0))
        return naturalTime;
    // Never down to 0: that would read as a text with nothing to say.
    return std::max(SimTime(1), SimTime(qRound64(double(naturalTime.count()) * paceFactor_)));
}

QByteArray ChipModel::powerUp(SimTime now)
{
    // A fresh reader drops any half-received frame. The pace is the one setting that outlives a
    // power-up.
    reader_ = FrameReader();
    now_ = now;
    lastByteAt_ = now;
    asleep_ = false;
    voice_ = VoiceState{};
    cutSpeech();
    cache_ = {};
    QByteArray out;
    BoardEvent event = eventAt(now, BoardEvent::Kind::PowerUp);
    event.answer.append(char(reply::ready));
    report(event, out);
    return out;
}

QByteArray ChipModel::receive(QByteArrayView bytes, SimTime now)
{
    // Old deadlines go first: a 0x4F that is due comes before the answers to the new bytes, and a
    // frame past its gap limit is dropped before these bytes could complete it.
    QByteArray out = advanceTo(now);
    if (bytes.isEmpty())
        return out;
    // Only real bytes restart the gap limit; an empty call has already returned and can't keep a
    // half frame alive.
    lastByteAt_ = now_;
    reader_.feed(bytes, [&](const ReaderEvent& event) { handleReaderEvent(event, now_, out); });
    return out;
}

QByteArray ChipModel::advanceTo(SimTime now)
{
    QByteArray out;
    // Time never runs backwards here; an earlier value counts as the present one.
    now = std::max(now, now_);
    // Handles one deadline per pass, earliest first, and stamps each event with its own due time.
    // With speech ending at 900 and a frame given up at 1000, advanceTo(5000) reports 900, then
    // 1000, and leaves the clock at 5000.
    for (;;) {
        const std::optional<SimTime> speechEnd =
            speech_ && !speech_->paused ? std::optional(speech_->endsAt()) : std::nullopt;
        const std::optional<SimTime> frameGiveUp =
            reader_.inFrame() ? std::optional(lastByteAt_ + frameGapLimit) : std::nullopt;
        // On a tie the end of speech is reported before the broken frame.
        const bool speechFirst = speechEnd && (!frameGiveUp || *speechEnd <= *frameGiveUp);
        const std::optional<SimTime> due = speechFirst ? speechEnd : frameGiveUp;
        if (!due || *due > now)
            break;
        now_ = *due;
        if (speechFirst) {
            speech_.reset();
            BoardEvent event = eventAt(now_, BoardEvent::Kind::SpeechEnded);
            event.answer.append(char(reply::idle));
            report(event, out);
        } else {
            BoardEvent event = eventAt(now_, BoardEvent::Kind::BadFrame);
            // 0 means the reader can't tell the frame's size yet, and the message then leaves out
            // the "of" part.
            const int announced = reader_.announcedSize();
            const QString of =
                announced ? QStringLiteral(" of %1").arg(announced) : QStringLiteral("");
            event.problem = QStringLiteral("only %1%2 bytes came, then nothing for %3 ms")
                                .arg(reader_.bytesOfFrame())
                                .arg(of)
                                .arg(frameGapLimit.count());
            // Must follow the message, which needs the counts of the unfinished frame. refuse()
            // resyncs as well, but the asleep branch doesn't pass through it.
            reader_.resync();
            if (asleep_) {
                event.kind = BoardEvent::Kind::IgnoredAsleep;
                report(event, out);
            } else {
                refuse(event, event.problem, out);
            }
        }
    }
    now_ = now;
    return out;
}

std::optional<SimTime> ChipModel::nextDeadline() const
{
    // Has to name the same deadlines as advanceTo(), or a driver's timer would sleep past one.
    // Paused speech has none; with no frame under way either, the result is empty.
    std::optional<SimTime> next;
    if (speech_ && !speech_->paused)
        next = speech_->endsAt();
    if (reader_.inFrame()) {
        const SimTime giveUp = lastByteAt_ + frameGapLimit;
        if (!next || giveUp < *next)
            next = giveUp;
    }
    return next;
}

QByteArray ChipModel::cachedText() const
{
    QByteArray text;
    // Sections are joined without padding: 10 bytes in section 0 and 5 in section 2 give 15 bytes,
    // with no trace of the empty section 1.
    for (const QByteArray& section : cache_)
        text += section;
    return text;
}

void ChipModel::handleReaderEvent(const ReaderEvent& found, SimTime now, QByteArray& out)
{
    if (found.kind == ReaderEvent::Kind::Frame) {
        handleFrame(found.frame, now, out);
        return;
    }
    BoardEvent event = eventAt(now, BoardEvent::Kind::BadFrame);
    switch (found.kind) {
    case ReaderEvent::Kind::NoHeader:
        event.problem = QStringLiteral("byte %1 where a frame must begin with FD; skipping to "
                                       "the next FD")
                            .arg(hexByte(found.value));
        break;
    case ReaderEvent::Kind::BadLength:
        event.problem =
            QStringLiteral("length %1 (1 to %2 allowed)").arg(found.value).arg(maxLengthField);
        break;
    default:
        event.command = quint8(found.value);
        event.problem = QStringLiteral("unknown command %1").arg(hexByte(found.value));
        break;
    }
    // Asleep, the chip still logs the fault but sends nothing back.
    if (asleep_) {
        event.kind = BoardEvent::Kind::IgnoredAsleep;
        report(event, out);
        return;
    }
    refuse(event, event.problem, out);
}

void ChipModel::handleFrame(const QByteArray& frame, SimTime now, QByteArray& out)
{
    BoardEvent event = eventAt(now, BoardEvent::Kind::Frame);
    event.command = quint8(frame[3]);
    event.frameSize = int(frame.size());
    // Three bytes, the header and the length field, precede the command at index 3, and parameters
    // start at index 4. The reader must therefore deliver at least four bytes, or this slice is
    // out of range.
    const QByteArrayView parameters = QByteArrayView(frame).sliced(4);

    if (asleep_) {
        // A wake-up with parameters doesn't count: it is ignored like any other frame and the chip
        // sleeps on.
        if (event.command == command::wakeUp && parameters.isEmpty()) {
            asleep_ = false;
            event.answer.append(char(reply::received));
        } else {
            event.kind = BoardEvent::Kind::IgnoredAsleep;
        }
        report(event, out);
        return;
    }

    switch (event.command) {
    case command::synthesis:
        if (parameters.size() < 2) {
            refuse(event, QStringLiteral("synthesis needs an encoding byte and text"), out);
            return;
        }
        event.encoding = quint8(parameters[0]);
        speak(event, parameters.sliced(1), quint8(parameters[0]), 1, now, out);
        return;
    case command::cacheStore:
        storeInCache(event, parameters, out);
        return;
    case command::cachePlay:
        playCache(event, parameters, now, out);
        return;
    default:
        control(event, parameters, now, out);
        return;
    }
}

void ChipModel::storeInCache(BoardEvent& event, QByteArrayView parameters, QByteArray& out)
{
    if (parameters.size() < 2) {
        refuse(event, QStringLiteral("cache store needs a section byte and text"), out);
        return;
    }
    event.section = quint8(parameters[0]);
    const QByteArrayView text = parameters.sliced(1);
    // Checked before the room is worked out, which would be zero or negative for a section past
    // the last.
    if (event.section >= cacheSections) {
        refuse(event, QStringLiteral("section %1 (0 to 15 allowed)").arg(event.section), out);
        return;
    }
    // A text may run on into later sections: from section 14 there is room for (16 - 14) * 256 =
    // 512 bytes.
    const qsizetype room = qsizetype(cacheSections - event.section) * sectionBytes;
    if (text.size() > room) {
        refuse(event,
               QStringLiteral("%1 bytes do not fit the %2 bytes from section %3 on")
                   .arg(text.size())
                   .arg(room)
                   .arg(event.section),
               out);
        return;
    }
    // 600 bytes from section 0 fill sections 0 and 1 and put 88 bytes in section 2. Each section
    // touched is replaced whole; those after the text keep their old bytes, and a later play reads
    // them too.
    for (qsizetype offset = 0, s = event.section; offset < text.size(); offset += sectionBytes, ++s)
        cache_[std::size_t(s)] =
            text.sliced(offset, qMin(qsizetype(sectionBytes), text.size() - offset)).toByteArray();
    event.stored = text.toByteArray();
    event.answer.append(char(reply::received));
    report(event, out);
}

void ChipModel::playCache(BoardEvent& event, QByteArrayView parameters, SimTime now,
                          QByteArray& out)
{
    if (parameters.size() != 1) {
        refuse(event, QStringLiteral("cache play takes one byte"), out);
        return;
    }
    // High half repeats, low half encoding: 0x31 plays three times in encoding 1.
    event.repeats = quint8(parameters[0]) >> 4;
    event.encoding = quint8(parameters[0]) & 0x0F;
    if (event.repeats == 0) {
        refuse(event, QStringLiteral("repeat count 0"), out);
        return;
    }
    const QByteArray cached = cachedText();
    if (cached.isEmpty()) {
        refuse(event, QStringLiteral("the cache is empty"), out);
        return;
    }
    speak(event, cached, quint8(event.encoding), event.repeats, now, out);
}

void ChipModel::control(BoardEvent& event, QByteArrayView parameters, SimTime now, QByteArray& out)
{
    // The control commands take no parameters.
    if (!parameters.isEmpty()) {
        refuse(event,
               QStringLiteral("%1 takes no parameters, got %2 bytes")
                   .arg(QLatin1String(commandName(event.command)))
                   .arg(parameters.size()),
               out);
        return;
    }
    // Goes in first, so stopping running speech answers 41 4F, and stopping silence just 41.
    event.answer.append(char(reply::received));
    switch (event.command) {
    case command::stop:
        if (cutSpeech())
            event.answer.append(char(reply::idle));
        break;
    case command::pause:
        if (speech_ && !speech_->paused) {
            // Keeps what is left to say; endsAt() means nothing until resume sets a new start.
            // 3000 ms begun at 0 and paused at 1000 leave 2000, so a resume at 5000 ends at 7000.
            speech_->remaining = std::max(SimTime(0), speech_->endsAt() - now);
            speech_->paused = true;
            if (observer_)
                observer_->speechPaused();
        }
        break;
    case command::resume:
        if (speech_ && speech_->paused) {
            speech_->paused = false;
            speech_->runningSince = now;
            if (observer_)
                observer_->speechResumed();
        }
        break;
    case command::statusQuery:
        // Paused speech still counts as speaking.
        event.answer.append(char(speech_ ? reply::speaking : reply::idle));
        break;
    case command::sleep:
        if (cutSpeech())
            event.answer.append(char(reply::idle));
        asleep_ = true;
        break;
    default: // wake-up while awake
        break;
    }
    report(event, out);
}

void ChipModel::speak(BoardEvent& event, QByteArrayView text, quint8 encodingCode, int repeats,
                      SimTime now, QByteArray& out)
{
    // Decoding comes before any change, so a refused text leaves the voice and the running speech
    // as they were.
    const std::optional<DecodedText> decoded = decodeChipText(text, encodingCode);
    if (!decoded) {
        refuse(event,
               encodingName(encodingCode)
                   ? QStringLiteral("odd number of bytes (%1) in UTF-16").arg(text.size())
                   : QStringLiteral("encoding %1 (0 to 4 allowed)").arg(encodingCode),
               out);
        return;
    }
    Utterance utterance;
    for (int pass = 0; pass < repeats; ++pass) {
        SpokenText spoken = readTaggedText(decoded->text, voice_);
        // The log shows the text once, however many repeats are laid out in the pieces.
        if (pass == 0) {
            event.text = spoken.text;
            event.tags = spoken.tags;
        }
        utterance.pieces += spoken.pieces;
    }
    event.textClean = decoded->clean;
    utterance.duration = paced(speakingTime(utterance.pieces));
    event.speaking = utterance.duration;

    // A new text replaces whatever the chip was saying.
    cutSpeech();
    // Replaced speech gets no 0x4F of its own, unlike with stop; the next one marks the end of the
    // new text.
    event.answer.append(char(reply::received));
    if (utterance.duration > SimTime(0)) {
        speech_ = Speech{utterance.duration, now, false};
        if (observer_)
            observer_->speechStarted(utterance);
    } else {
        // Tags alone: nothing to say, so the chip is idle at once.
        event.answer.append(char(reply::idle));
    }
    report(event, out);
}

bool ChipModel::cutSpeech()
{
    if (!speech_)
        return false;
    // Cleared before the observer is told, so isSpeaking() is already false when it asks.
    speech_.reset();
    if (observer_)
        observer_->speechStopped();
    return true;
}

void ChipModel::refuse(BoardEvent& event, const QString& problem, QByteArray& out)
{
    event.kind = BoardEvent::Kind::BadFrame;
    // Some callers pass event.problem itself, which makes this a harmless self-assignment.
    event.problem = problem;
    // Replaces anything gathered so far: a refused frame is answered with this one byte.
    event.answer = QByteArray(1, char(reply::failed));
    // Whatever follows a refused frame up to the next FD is not a frame either.
    reader_.resync();
    report(event, out);
}

void ChipModel::report(BoardEvent& event, QByteArray& out)
{
    out += event.answer;
    if (observer_)
        observer_->reported(event);
}

} // namespace ork::sim
