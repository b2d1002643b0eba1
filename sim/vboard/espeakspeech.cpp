/*
 * Speaks utterances through espeak-ng on a worker thread, either aloud or, when a WavFolder is
 * given, into WAV files. The control calls only change state under mutex_ and wake the worker,
 * which does the slow synthesis in run() without holding the lock. Aloud, counters tell the worker
 * that its phrase or utterance is out of date. Into files, each utterance becomes a Take whose
 * clock follows starts, pauses and stops, so the file gets the length that would have been heard.
 * begin() must succeed before the other calls have any effect.
 */
#include "vboard/speechoutput.h"

#include "chip/espeakparameters.h"
#include "chip/speakabletext.h"
#include "vboard/wavfolder.h"

#include <QLibrary>
#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using ork::sim::EspeakParameters;
using ork::sim::SimTime;
using ork::sim::SpeechPiece;
using ork::sim::Utterance;

namespace {

// libespeak-ng is loaded when the board starts rather than linked, so the
// installed board needs it only to speak (the package recommends it).
struct EspeakLibrary {
    // The types come from the header's declarations, which decltype reads without making the
    // program link to the library.
    decltype(&espeak_Initialize) Initialize = nullptr;
    decltype(&espeak_SetVoiceByName) SetVoiceByName = nullptr;
    decltype(&espeak_SetSynthCallback) SetSynthCallback = nullptr;
    decltype(&espeak_SetParameter) SetParameter = nullptr;
    decltype(&espeak_Synth) Synth = nullptr;
    decltype(&espeak_Terminate) Terminate = nullptr;

    bool load(QString* error)
    {
        // Static, so the library object outlives this call and a second load() finds it already
        // loaded.
        static QLibrary library(QStringLiteral("espeak-ng"), 1);
        if (!library.isLoaded() && !library.load()) {
            *error = QStringLiteral("espeak-ng is not installed (%1)").arg(library.errorString());
            return false;
        }
        bool complete = true;
        const auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                library.resolve(name));
            // A missing function resolves to null; one is enough to refuse the library, since the
            // calls later on do not check their pointers.
            complete = complete && function;
        };
        resolve(Initialize, "espeak_Initialize");
        resolve(SetVoiceByName, "espeak_SetVoiceByName");
        resolve(SetSynthCallback, "espeak_SetSynthCallback");
        resolve(SetParameter, "espeak_SetParameter");
        resolve(Synth, "espeak_Synth");
        resolve(Terminate, "espeak_Terminate");
        if (!complete)
            *error = QStringLiteral("%1 lacks espeak-ng's functions").arg(library.fileName());
        return complete;
    }
};
// Filled by load() before the worker starts; after that the functions are called on the worker
// thread only.
EspeakLibrary espeakNg;

// Written files wait here while espeak-ng is busy; beyond this the oldest go.
constexpr std::size_t wavBacklog = 32;

using Clock = std::chrono::steady_clock;

// An utterance spoken into a file, and for how long the board has spoken it:
// the file ends where a new frame or a stop cut it.
struct Take {
    Utterance utterance;
    // Time from earlier stretches; the stretch now running is added by spoken(). Started at 0 s,
    // paused at 2 s and resumed at 5 s, a take has spoken 3 s at 6 s.
    Clock::duration spokenBefore{0};
    // Empty while paused or cut.
    std::optional<Clock::time_point> runningSince;
    // Spoken time at the cut, not a point on the clock; once set, the take cannot run again.
    std::optional<Clock::duration> cutAt;

    Clock::duration spoken(Clock::time_point now) const
    {
        return spokenBefore + (runningSince ? now - *runningSince : Clock::duration(0));
    }
    void cut(Clock::time_point now)
    {
        // The first cut counts, and it is measured before runningSince is cleared, or the running
        // stretch would be lost.
        if (!cutAt)
            cutAt = spoken(now);
        runningSince.reset();
    }
};

// Goes through microseconds in whole numbers: 1.5 s at 22050 Hz is 1500000 * 22050 / 1000000 =
// 33075 samples.
std::size_t samplesIn(Clock::duration time, int sampleRate)
{
    return std::size_t(std::chrono::duration_cast<std::chrono::microseconds>(time).count() *
                       sampleRate / 1000000);
}

// Builds a 44-byte header and 16-bit mono samples. 22050 samples give 44100 data bytes and a RIFF
// size of 44136, which leaves out the first 8 bytes of the file.
QByteArray wavFile(const std::vector<short>& samples, std::size_t count, int sampleRate)
{
    // A count beyond the samples at hand is cut down, so the header and the data agree.
    count = std::min(count, samples.size());
    const quint32 dataBytes = quint32(count * sizeof(short));
    QByteArray file(44, '\0');
    char* h = file.data();
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h + at); };
    const auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h + at); };
    std::memcpy(h, "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, quint32(sampleRate));
    put32(28, quint32(sampleRate) * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
    for (std::size_t i = 0; i < count; ++i) {
        char le[2];
        // Written byte by byte in little-endian order, as WAV wants it whatever the host's order.
        qToLittleEndian(qint16(samples[i]), le);
        file.append(le, 2);
    }
    return file;
}

// Phrases of a piece, so a resumed utterance starts again at the phrase it
// was paused in rather than at its beginning.
QList<SpeechPiece> phrases(const QList<SpeechPiece>& pieces)
{
    static const QString ends = QStringLiteral("。！？；，、.!?;,\n");
    QList<SpeechPiece> out;
    for (const SpeechPiece& piece : pieces) {
        if (piece.text.isEmpty()) {
            // An empty text marks a pause, which passes through whole.
            out.append(piece);
            continue;
        }
        qsizetype start = 0;
        for (qsizetype i = 0; i < piece.text.size(); ++i) {
            // "你好，世界" becomes "你好，" and "世界": the mark stays with the phrase it ends, and the last
            // character closes a phrase that has no mark.
            if (ends.contains(piece.text[i]) || i + 1 == piece.text.size()) {
                out.append({piece.text.mid(start, i + 1 - start), piece.voice, SimTime(0)});
                start = i + 1;
            }
        }
    }
    return out;
}

class EspeakSpeech final : public SpeechOutput {
public:
    explicit EspeakSpeech(std::unique_ptr<WavFolder> folder) : folder_(std::move(folder)) {}
    ~EspeakSpeech() override
    {
        {
            // Both counters are bumped along with quit_, so a worker in the middle of a phrase or
            // a pause gives up as well. The join must come before the members it uses are
            // destroyed.
            std::lock_guard lock(mutex_);
            quit_ = true;
            ++generation_;
            ++epoch_;
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    // Blocks until run() has tried to set up espeak-ng on the worker thread; an empty string from
    // there means success.
    bool begin(QString* error)
    {
        std::promise<QString> started;
        std::future<QString> result = started.get_future();
        worker_ = std::thread([this, &started] { run(started); });
        *error = result.get();
        return error->isEmpty();
    }

    void start(const Utterance& utterance) override
    {
        {
            std::lock_guard lock(mutex_);
            if (toFiles()) {
                const Clock::time_point now = Clock::now();
                // A new utterance replaces the old one, whose file ends here.
                if (live_)
                    live_->cut(now);
                // The take being written has already left this queue, so it does not count towards
                // the limit.
                if (takes_.size() >= wavBacklog) {
                    takes_.pop_front();
                    ++dropped_;
                }
                // The clock starts now, not when the worker gets to the take, so a backlog does
                // not change where a file ends.
                live_ = std::make_shared<Take>(Take{utterance, {}, now, {}});
                takes_.push_back(live_);
            } else {
                // Clearing first leaves at most one utterance waiting, and the new generation
                // makes play() drop the one it is in.
                queue_.clear();
                paused_ = false;
                ++generation_;
                ++epoch_;
                queue_.push_back(utterance);
            }
        }
        wake_.notify_all();
    }

    void pause() override
    {
        {
            std::lock_guard lock(mutex_);
            if (toFiles()) {
                if (live_ && live_->runningSince) {
                    // Banks the stretch that ends here; a second pause finds runningSince empty
                    // and changes nothing.
                    live_->spokenBefore = live_->spoken(Clock::now());
                    live_->runningSince.reset();
                }
            } else {
                paused_ = true;
                // The generation stays as it is, so play() keeps its utterance and waits instead
                // of leaving it.
                ++epoch_;
            }
        }
        wake_.notify_all();
    }

    void resume() override
    {
        {
            std::lock_guard lock(mutex_);
            if (toFiles()) {
                // Resuming a running take would restart its stretch and lose the time since the
                // last start, so only a paused, uncut take goes on.
                if (live_ && !live_->runningSince && !live_->cutAt)
                    live_->runningSince = Clock::now();
            } else {
                paused_ = false;
            }
        }
        wake_.notify_all();
    }

    void stop() override
    {
        {
            std::lock_guard lock(mutex_);
            if (toFiles()) {
                if (live_)
                    live_->cut(Clock::now());
                // The queue or the worker still shares the take if it is unwritten, so its file is
                // written all the same.
                live_.reset();
            } else {
                queue_.clear();
                paused_ = false;
                ++generation_;
                ++epoch_;
            }
        }
        wake_.notify_all();
    }

private:
    bool toFiles() const { return folder_ != nullptr; }

    // Called by espeak-ng on the worker thread during say(), which passes `this` as user data. The
    // mutex is not held then, so cutSamples() can lock it.
    static int synthCallback(short* wav, int count, espeak_EVENT* events)
    {
        auto* self = static_cast<EspeakSpeech*>(events ? events->user_data : nullptr);
        if (!self)
            return 0;
        if (self->toFiles()) {
            if (wav && count > 0)
                self->samples_.insert(self->samples_.end(), wav, wav + count);
            // Non-zero stops the synthesis: the take was cut before this.
            return self->samples_.size() >= self->cutSamples() ? 1 : 0;
        }
        // Non-zero stops the phrase: paused, stopped or replaced meanwhile.
        return self->epoch_.load() != self->phraseEpoch_ ? 1 : 0;
    }

    void run(std::promise<QString>& started)
    {
        // Both modes make Synth() return only when the text is done, which the worker relies on to
        // handle pieces in order. The result is the sample rate, or an error if not positive.
        const int rate = espeakNg.Initialize(
            toFiles() ? AUDIO_OUTPUT_SYNCHRONOUS : AUDIO_OUTPUT_SYNCH_PLAYBACK, 0, nullptr, 0);
        if (rate <= 0 || espeakNg.SetVoiceByName("cmn") != EE_OK) {
            started.set_value(QStringLiteral("espeak-ng has no Mandarin voice here"));
            return;
        }
        sampleRate_ = rate;
        espeakNg.SetSynthCallback(&EspeakSpeech::synthCallback);
        started.set_value(QString());

        for (;;) {
            Utterance utterance;
            unsigned generation = 0;
            {
                std::unique_lock lock(mutex_);
                // A pause holds back the queue for playback but not the takes: their sound can be
                // made early, since writeTake() waits for the clock itself.
                wake_.wait(lock, [this] {
                    return quit_ || !takes_.empty() || (!queue_.empty() && !paused_);
                });
                if (quit_)
                    break;
                if (toFiles()) {
                    take_ = takes_.front();
                    takes_.pop_front();
                } else {
                    utterance = queue_.front();
                    queue_.pop_front();
                    // Copied under the same lock as the utterance, so a later start() or stop()
                    // shows up as a difference in play().
                    generation = generation_;
                }
            }
            if (toFiles())
                writeTake();
            else
                play(utterance, generation);
        }
        espeakNg.Terminate();
    }

    bool say(const SpeechPiece& piece)
    {
        const EspeakParameters p = ork::sim::espeakParametersFor(piece.voice);
        espeakNg.SetVoiceByName(p.voice.toUtf8().constData());
        espeakNg.SetParameter(espeakRATE, p.rate, 0);
        espeakNg.SetParameter(espeakVOLUME, p.volume, 0);
        espeakNg.SetParameter(espeakPITCH, p.pitch, 0);
        // The text is filtered before espeak-ng sees it, and the size passed on includes the
        // closing zero byte.
        const QByteArray utf8 = ork::sim::speakableText(piece.text).toUtf8();
        return espeakNg.Synth(utf8.constData(), size_t(utf8.size() + 1), 0, POS_CHARACTER, 0,
                              espeakCHARS_UTF8, nullptr, this) == EE_OK;
    }

    // Where the take being written was cut, in samples; none while it runs.
    std::size_t cutSamples()
    {
        std::lock_guard lock(mutex_);
        // A running take has no limit yet, so SIZE_MAX lets synthesis go on to the end.
        return take_->cutAt ? samplesIn(*take_->cutAt, sampleRate_) : SIZE_MAX;
    }

    // Makes the sound first, then waits for the take's clock to show how much of it was spoken,
    // and writes that much.
    void writeTake()
    {
        samples_.clear();
        for (const SpeechPiece& piece : take_->utterance.pieces) {
            if (samples_.size() >= cutSamples())
                break;
            // The added samples are zero, which is silence: 500 ms at 22050 Hz is 11025 samples.
            // The 64-bit product keeps long pauses from overflowing.
            if (piece.text.isEmpty())
                samples_.resize(samples_.size() +
                                std::size_t(qint64(sampleRate_) * piece.pause.count() / 1000));
            else
                say(piece);
        }
        // The file holds what the board spoke: wait until the take is cut,
        // or has run as long as its sound (the end of the run cuts it too).
        std::size_t count = 0;
        std::size_t dropped = 0;
        {
            const auto soundLength = std::chrono::microseconds(qint64(samples_.size()) * 1000000 /
                                                               std::max(1, sampleRate_));
            std::unique_lock lock(mutex_);
            while (!take_->cutAt && !quit_) {
                // While paused the clock stands still, so there is no time to wait for; only a
                // resume, a cut or quitting can go on from here.
                if (!take_->runningSince) {
                    wake_.wait(lock);
                    continue;
                }
                // Worked out anew after each wake, because a pause may have come between or the
                // wake may have been for another take.
                const auto left = soundLength - take_->spoken(Clock::now());
                if (left <= Clock::duration(0))
                    break;
                wake_.wait_for(lock, left);
            }
            if (quit_)
                take_->cut(Clock::now());
            // A cut after the sound has ended keeps all samples; an earlier one keeps only those
            // before it. 2 s of sound cut at 0.5 s leaves a quarter.
            count = take_->cutAt ? std::min(samples_.size(), samplesIn(*take_->cutAt, sampleRate_))
                                 : samples_.size();
            // Taken and set back to zero under the lock, so a drop is not counted twice.
            dropped = std::exchange(dropped_, 0);
        }
        QString error;
        const QString name = folder_->write(wavFile(samples_, count, sampleRate_), &error);
        if (name.isEmpty()) {
            printLine(QStringLiteral("ork7350-vboard: %1").arg(error));
            return;
        }
        QString line = QStringLiteral("    wav: %1 (%2 s)")
                           .arg(name)
                           .arg(double(count) / sampleRate_, 0, 'f', 3);
        if (dropped)
            line += QStringLiteral(", %1 utterances not written: too many at once").arg(dropped);
        printLine(line);
    }

    // Speaks phrase by phrase and moves on only when a phrase ended undisturbed. A changed epoch
    // means look again: the wait at the top of the loop then tells a pause from a stop or a new
    // utterance.
    void play(const Utterance& utterance, unsigned generation)
    {
        if (soundFailed_)
            return;
        const QList<SpeechPiece> parts = phrases(utterance.pieces);
        for (qsizetype i = 0; i < parts.size();) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != generation || !paused_; });
                if (generation_ != generation)
                    return;
                // Noted before the lock is let go, so a pause or stop that comes just before say()
                // still differs from it and ends the phrase at the first callback.
                phraseEpoch_ = epoch_.load();
                if (parts[i].text.isEmpty()) {
                    const unsigned epoch = phraseEpoch_;
                    // The wait gives false when the time ran out with the epoch unchanged, and the
                    // pause is then done. If it was interrupted, it starts again at full length
                    // after a resume.
                    if (!wake_.wait_for(lock, parts[i].pause,
                                        [&] { return epoch_.load() != epoch; }))
                        ++i;
                    continue;
                }
            }
            if (!say(parts[i])) {
                // Turns off later utterances too, so the message is printed once.
                soundFailed_ = true;
                printLine(QStringLiteral("ork7350-vboard: no sound output; speech off"));
                return;
            }
            // Cut short by a pause: the phrase is said again on resume.
            if (epoch_.load() == phraseEpoch_)
                ++i;
        }
    }

    const std::unique_ptr<WavFolder> folder_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Utterance> queue_;
    // Into files: the takes waiting for the writer, the one the chip is
    // speaking now, and the one being written (worker thread).
    std::deque<std::shared_ptr<Take>> takes_;
    // Shared with takes_ or take_, so the control calls can pause or cut a take that is queued or
    // being written. Its fields are touched under mutex_, apart from the utterance, which stays as
    // it was made.
    std::shared_ptr<Take> live_;
    std::shared_ptr<Take> take_;
    bool paused_ = false;
    bool quit_ = false;
    // Bumped by every stop and new utterance: the one playing is to end.
    unsigned generation_ = 0;
    // Takes pushed out of a full backlog since the writer last took the count.
    std::size_t dropped_ = 0;
    // Bumped by every pause too, so the phrase being spoken can tell it is to stop.
    std::atomic<unsigned> epoch_{0};
    // Set and read on the worker thread, so only epoch_ has to be atomic for the callback, which
    // compares the two without the lock.
    unsigned phraseEpoch_ = 0;
    bool soundFailed_ = false; // worker thread only
    int sampleRate_ = 0;
    // Belongs to the worker thread, callback included, and so needs no lock; emptied for each
    // take.
    std::vector<short> samples_;
};

} // namespace

// A null folder chooses playback. On failure the result is null and `error` says why; a worker
// that could not set up has ended its loop and is joined by the destructor.
std::unique_ptr<SpeechOutput> makeEspeakSpeech(std::unique_ptr<WavFolder> wavFolder, QString* error)
{
    if (!espeakNg.load(error))
        return nullptr;
    auto speech = std::make_unique<EspeakSpeech>(std::move(wavFolder));
    if (!speech->begin(error))
        return nullptr;
    return speech;
}
