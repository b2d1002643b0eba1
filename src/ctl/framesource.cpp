/*
 * Hands out a request's frames one at a time, so long or live text can be spoken while it is still
 * being read. TextInput turns a descriptor's bytes into characters, and TextFrames collects these
 * in stream_ and encodes a piece each time next() is called. A Pending result means that the input
 * has nothing yet; the caller asks again after moreKnown(). Regular files are checked from start
 * to end before the first frame, while a stream shows a bad byte only when it is reached. Requests
 * without text to read get a fixed list from planFrames().
 */
#include "ctl/framesource.h"

#include "core/cacheframes.h"
#include "files/safefile.h"
#include "synthesis/codetablefile.h"
#include "synthesis/frametexts.h"
#include "synthesis/synthesisframe.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ork::ctl {

namespace {

constexpr qsizetype readPieceBytes = 64 * 1024;
// Input that stops this long without a line end is sent as it is.
constexpr std::chrono::milliseconds inputPause{200};

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

} // namespace

PlannedFrames::PlannedFrames(QList<PlannedFrame> frames, QObject* parent)
    : FrameSource(parent), frames_(std::move(frames))
{
}

// Past the last frame an empty Next is returned, and again on every further call.
FrameSource::Next PlannedFrames::next()
{
    if (next_ >= frames_.size())
        return {};
    return {Next::Status::Frame, frames_[next_++], {}};
}

TextInput::TextInput(int descriptor, bool owned, bool regular, const QString& name,
                     const QByteArray& encoding, bool encodingChosen)
    : descriptor_(descriptor), owned_(owned), regular_(regular), name_(name), encoding_(encoding),
      encodingChosen_(encodingChosen)
{
    // A regular file never has to wait for a writer, so it needs no notifier; read() takes its
    // direct branch and does not touch notifier_.
    if (regular_)
        return;
    // Read only once the descriptor has bytes (or its end): a pipe or a
    // terminal then never holds up the answers and the signals.
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    // Off until read() asks for it. Left on, it would fire over and over for as long as bytes wait
    // unread.
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        notifier_->setEnabled(false);
        ready_ = true;
        emit readable();
    });
}

// Standard input was not opened here, so it is left open.
TextInput::~TextInput()
{
    if (owned_)
        ::close(descriptor_);
}

// Returns null with error set when the input can't be used; otherwise nothing has been consumed
// from it yet.
std::unique_ptr<TextInput> TextInput::open(const QString& path, const QByteArray& encoding,
                                           bool encodingChosen, QString& error)
{
    const bool standardInput = path == QLatin1String("-");
    const QString name = standardInput ? QStringLiteral("standard input") : path;
    // A file or a stream (a FIFO with no writer yet does not hold the open);
    // what it is gets checked on the open file, not on the name.
    int descriptor = STDIN_FILENO;
    bool regular = false;
    if (standardInput) {
        struct stat status {};
        if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
            // If fstat() fails, status is still all zeros and not a directory, so errno gives the
            // reason; a directory sets no errno and gets EISDIR by hand.
            error = QStringLiteral("can't read %1: %2")
                        .arg(name, systemError(S_ISDIR(status.st_mode) ? EISDIR : errno));
            return nullptr;
        }
        regular = S_ISREG(status.st_mode);
    } else {
        FileOpening how;
        how.access = FileOpening::Access::ReadStream;
        how.owner = FileOwner::Anyone;
        how.followLinks = true;
        PathResult file = openFile(AT_FDCWD, path, path, how);
        if (!file.isOpen()) {
            // In the system's words, as for standard input.
            const QString why = file.problem == PathProblem::NotRegular      ? systemError(EISDIR)
                                : file.problem == PathProblem::LinkToNothing ? systemError(ENOENT)
                                                                             : file.reason();
            error = QStringLiteral("can't read %1: %2").arg(name, why);
            return nullptr;
        }
        regular = S_ISREG(file.type);
        descriptor = file.descriptor.release();
    }
    // From here on the object closes a descriptor that was opened by path, so the error returns
    // below need no clean-up.
    std::unique_ptr<TextInput> input(
        new TextInput(descriptor, !standardInput, regular, name, encoding, encodingChosen));
    // Tested before any reading, so a missing converter is reported before a frame has gone out.
    if (!TextDecoder(encoding).isValid()) {
        error = QStringLiteral("ICU has no %1 converter").arg(QString::fromLatin1(encoding));
        return nullptr;
    }
    if (input->regular_) {
        // A file has an end: checked whole first, so a bad byte sends nothing.
        if (std::optional<QString> problem = input->checkWhole()) {
            error = *problem;
            return nullptr;
        }
    }
    return input;
}

namespace {

// Repeats a read that a signal interrupted before it got any bytes. Gives the number of bytes, 0
// at the end, or a negative value with errno set. The array must already have its full size, which
// is the most one call takes.
ssize_t readSome(int descriptor, QByteArray& bytes)
{
    ssize_t n;
    do
        n = ::read(descriptor, bytes.data(), size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

// Decodes the input to its end only to find bad bytes, then goes back to where it began so that
// the same bytes can be read again for sending.
std::optional<QString> TextInput::checkWhole()
{
    // Standard input may be a file read from its middle.
    const off_t start = ::lseek(descriptor_, 0, SEEK_CUR);
    QByteArray bytes(readPieceBytes, Qt::Uninitialized);
    std::unique_ptr<TextDecoder> check;
    QByteArray checkedEncoding;
    QByteArray head;
    QString text;
    for (;;) {
        const ssize_t n = readSome(descriptor_, bytes);
        if (n < 0)
            return QStringLiteral("can't read %1: %2").arg(name_, systemError(errno));
        QByteArrayView piece = QByteArrayView(bytes).first(n);
        if (!check) {
            head += piece;
            // Bytes gather in head until the encoding is settled. A read of 0 bytes tells
            // byteOrderMark() that no more will come, so a file shorter than a mark is decided
            // too.
            const ByteOrderMark mark = byteOrderMark(head, n == 0, encoding_, encodingChosen_);
            if (mark.status == ByteOrderMark::Status::NeedMore)
                continue;
            check = std::make_unique<TextDecoder>(mark.encoding, mark.length);
            checkedEncoding = mark.encoding;
            // Decoding starts with all of head after the mark, not just the latest read, since
            // earlier short reads were kept there.
            piece = QByteArrayView(head).sliced(mark.length);
        }
        // Only the verdict matters, so the characters are dropped piece by piece and a large file
        // is never held whole.
        text.clear();
        // The last round passes no bytes but sets the end flag, which lets the decoder report a
        // character cut off by the end of the file.
        if (!check->decode(piece, n == 0, text))
            return notText(*check, checkedEncoding);
        if (n == 0)
            break;
    }
    // Back to the position found at the start and not to 0: standard input handed over at offset
    // 100 is read from 100 again.
    if (start < 0 || ::lseek(descriptor_, start, SEEK_SET) != start)
        return QStringLiteral("can't read %1 again: %2").arg(name_, systemError(errno));
    return std::nullopt;
}

QString TextInput::notText(const TextDecoder& decoder, const QByteArray& encoding) const
{
    const QString what = decoder.errorIsByteOrderMark()
                             ? QStringLiteral("a byte-order mark (U+FEFF) inside the text")
                             : QStringLiteral("a bad byte");
    return QStringLiteral("%1 is not %2 text: %3 at offset %4 (--input-encoding names another)")
        .arg(name_, QString::fromLatin1(encoding), what)
        .arg(decoder.errorOffset());
}

bool TextInput::moreWaiting() const
{
    if (regular_ || atEnd_)
        return false;
    // A zero timeout makes this a look without waiting. A closed far end counts as more waiting
    // too, since poll() reports a hang-up unasked; the next read then finds the end.
    pollfd waiting{descriptor_, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

// True means that a read was made or the input is over, though text may still be empty. False
// means that the notifier has been armed and readable() will follow, after which this has to be
// called again.
bool TextInput::read(QString& text)
{
    if (atEnd_)
        return true;
    if (regular_ || ready_) {
        // One wake-up allows one read. A second read on a pipe or terminal could block, so the
        // next call arms the notifier again.
        ready_ = false;
        readNow(text);
        return true;
    }
    notifier_->setEnabled(true);
    return false;
}

void TextInput::readNow(QString& text)
{
    QByteArray bytes(readPieceBytes, Qt::Uninitialized);
    const ssize_t n = readSome(descriptor_, bytes);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return; // woken for nothing: read() is asked again
    if (n < 0) {
        failure_ = QStringLiteral("can't read %1: %2").arg(name_, systemError(errno));
        atEnd_ = true;
        return;
    }
    // The end is decoded as well, with no bytes and the last flag set, so that a character left
    // unfinished becomes a failure and is not lost silently.
    decode(QByteArrayView(bytes).first(n), n == 0, text);
    if (n == 0)
        atEnd_ = true;
}

void TextInput::decode(QByteArrayView bytes, bool last, QString& text)
{
    if (!decoder_) {
        // The start tells the encoding once it can't be the start of a mark.
        head_ += bytes;
        const ByteOrderMark mark = byteOrderMark(head_, last, encoding_, encodingChosen_);
        if (mark.status == ByteOrderMark::Status::NeedMore)
            return;
        // Replaced by the encoding the mark settled, so that notText() names the one in use.
        encoding_ = mark.encoding;
        decoder_ = std::make_unique<TextDecoder>(mark.encoding, mark.length);
        // head_ is emptied and its bytes after the mark go through this method again. decoder_ is
        // set by now, so the second call goes straight to decoding.
        const QByteArray start = std::exchange(head_, QByteArray()).sliced(mark.length);
        decode(start, last, text);
        return;
    }
    if (!decoder_->decode(bytes, last, text)) {
        failure_ = notText(*decoder_, encoding_);
        // Ends the input for good: read() returns without touching the descriptor from now on.
        atEnd_ = true;
    }
}

TextFrames::TextFrames(const CtlRequest& request, const QString& text,
                       std::unique_ptr<TextInput> input, int maxTextBytes,
                       const QString& codeTablePath, QObject* parent)
    : FrameSource(parent), request_(request), input_(std::move(input)),
      stream_(request.encoding, maxTextBytes), maxTextBytes_(maxTextBytes),
      codeTablePath_(codeTablePath)
{
    pause_.setSingleShot(true);
    pause_.setInterval(inputPause);
    // When the input has been quiet for the whole interval, even an unfinished line is released,
    // and moreKnown() makes the caller ask next() for it.
    connect(&pause_, &QTimer::timeout, this, [this] {
        stream_.releaseAll();
        emit moreKnown();
    });
    // With an input, each wake-up is passed on as moreKnown(). Without one, the whole text is put
    // in and ended here, so next() never gets as far as reading from a null input_.
    if (input_)
        connect(input_.get(), &TextInput::readable, this, &FrameSource::moreKnown);
    else {
        stream_.append(text);
        stream_.end();
    }
}

TextFrames::~TextFrames() = default;

std::optional<qsizetype> TextFrames::total() const
{
    // Cache store always gives one frame. Without the wait, next() refuses a longer text, so once
    // a frame has been given the total is known to be 1; otherwise it stays unknown.
    if (request_.command == Command::CacheStore || (!request_.wait && given_ > 0))
        return 1;
    return std::nullopt;
}

// done_ makes the next call report the end instead of the same failure, and stopping the timer
// prevents a late moreKnown().
FrameSource::Next TextFrames::failed(const QString& error)
{
    done_ = true;
    pause_.stop();
    return {Next::Status::Failed, {}, error};
}

// Encodes at the moment of handing out, so a code table problem can still show up after earlier
// pieces have gone. given_ rises only for a piece that was encoded.
FrameSource::Next TextFrames::frameFor(const QString& piece)
{
    const TableEncoding encoded =
        encodeRequestText(codeTablePath_, piece, request_.encoding, maxTextBytes_);
    if (!encoded.isValid())
        return failed(codeTableUnusable(codeTablePath_, encoded.tableProblem));
    ++given_;
    if (request_.command == Command::CacheStore) {
        done_ = true;
        return {Next::Status::Frame,
                {cacheStoreFrame(request_.number, encoded.text), AfterFrame::Receipt},
                {}};
    }
    return {Next::Status::Frame,
            {synthesisFrame(request_.encoding, encoded.text),
             request_.wait ? AfterFrame::Idle : AfterFrame::Receipt},
            {}};
}

// Needs a non-null input_. Returns false when nothing can be read yet; true means stream_ may have
// changed and is worth asking again, even if no characters came.
bool TextFrames::readFromInput()
{
    QString text;
    if (!input_->read(text))
        return false;
    // Appended before the failure is looked at, so that characters decoded ahead of a bad byte are
    // still spoken. The failure is tested before the end because a failed input also reports
    // atEnd().
    stream_.append(text);
    if (!input_->failure().isEmpty())
        stream_.endAtBadByte();
    else if (input_->atEnd())
        stream_.end();
    // A line typed or written now is spoken now, not once a frame is full:
    // when the input pauses, up to its last line end at once, the rest after
    // a while. --no-wait and cache store take one frame and wait for it whole.
    if (input_->comesAsWritten() && request_.wait && request_.command == Command::Say &&
        !stream_.ended()) {
        // Every read that brings characters restarts the 200 ms: with text at 0 and at 150 ms, the
        // rest is released at 350 ms.
        if (!text.isEmpty())
            pause_.start();
        // While more bytes wait, nothing is released early, so lines written in one burst can
        // share a frame.
        if (!input_->moreWaiting())
            stream_.releaseToLineEnd();
    }
    return true;
}

FrameSource::Next TextFrames::next()
{
    if (done_)
        return {};
    const bool store = request_.command == Command::CacheStore;
    // Each round first tries to serve from stream_ and reads only when that gives nothing. It ends
    // with a frame, the end, a failure or Pending.
    for (;;) {
        const bool badByte = input_ && !input_->failure().isEmpty();
        if (store) {
            if (const std::optional<QStringView> start = stream_.head()) {
                if (start->isEmpty())
                    return failed(badByte ? input_->failure()
                                          : QStringLiteral("nothing to store: the text is empty"));
                // One frame, cut to the budget as the window cuts its selection;
                // not one that reaches a bad byte.
                const qsizetype length = cutOutsideTags(
                    *start, cutToBudget(*start, request_.encoding, maxTextBytes_).length);
                // A cut that takes in all held characters would have gone on into the bad byte.
                // With 40 characters held, a length of 40 fails while a length of 30 is stored.
                if (badByte && length >= stream_.heldCharacters())
                    return failed(input_->failure());
                return frameFor(start->first(length).toString());
            }
        } else if (std::optional<QString> piece = stream_.takePiece()) {
            // --no-wait sends one frame: a longer text is refused before it goes.
            if (!request_.wait && !stream_.finished())
                return failed(QStringLiteral("--no-wait sends a text of one frame, and this one "
                                             "needs more: leave out --no-wait, or send it in "
                                             "parts"));
            return frameFor(*piece);
        } else if (badByte) {
            // What is left would hold the bad byte.
            return failed(input_->failure());
        } else if (stream_.finished()) {
            // The stream is used up without a single piece, so there was nothing to say; after at
            // least one frame the same state is the normal end.
            if (given_ == 0)
                return failed(QStringLiteral("nothing to say: the text is empty"));
            done_ = true;
            return {};
        }
        if (stream_.ended()) {
            if (badByte)
                return failed(input_->failure());
            done_ = true;
            return {};
        }
        // Nothing to read now: the notifier is armed and the caller should ask again after
        // moreKnown().
        if (!readFromInput())
            return {Next::Status::Pending, {}, {}};
    }
}

// Returns null with error set on failure. Only say and cache store read text step by step; for
// them the code table is first needed in next(), so its problems appear there and not here.
std::unique_ptr<FrameSource> makeFrameSource(const CtlRequest& request, int maxTextBytes,
                                             const QString& codeTablePath, QString& error)
{
    if (request.command == Command::Say || request.command == Command::CacheStore) {
        std::unique_ptr<TextInput> input;
        if (!request.textFile.isEmpty()) {
            input = TextInput::open(request.textFile, request.inputEncoding,
                                    request.inputEncodingChosen, error);
            if (!input)
                return nullptr;
        }
        return std::make_unique<TextFrames>(request, request.text, std::move(input), maxTextBytes,
                                            codeTablePath);
    }
    // No text is passed because the commands that reach this point don't use it; a hex frame takes
    // its pairs from the request itself.
    const FramePlan plan = planFrames(request, {}, maxTextBytes, codeTablePath);
    if (!plan.isValid()) {
        error = plan.error;
        return nullptr;
    }
    return std::make_unique<PlannedFrames>(plan.frames);
}

} // namespace ork::ctl
