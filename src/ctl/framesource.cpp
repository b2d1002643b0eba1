#include "ctl/framesource.h"

#include "bench/core/cacheframes.h"
#include "synthesis/codetablefile.h"
#include "synthesis/synthesisframe.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ork::ctl {

namespace {

constexpr qsizetype readPieceBytes = 64 * 1024;

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

} // namespace

PlannedFrames::PlannedFrames(QList<PlannedFrame> frames, QObject* parent)
    : FrameSource(parent), frames_(std::move(frames))
{
}

FrameSource::Next PlannedFrames::next()
{
    if (next_ >= frames_.size())
        return {};
    return {Next::Status::Frame, frames_[next_++], {}};
}

TextInput::TextInput(int descriptor, bool owned, bool regular, const QString& name,
                     const QByteArray& encoding)
    : descriptor_(descriptor), owned_(owned), regular_(regular), name_(name), decoder_(encoding),
      encodingName_(QString::fromLatin1(encoding))
{
    if (regular_)
        return;
    // Read only once the descriptor has bytes (or its end): a pipe or a
    // terminal then never holds up the answers and the signals.
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        notifier_->setEnabled(false);
        ready_ = true;
        emit readable();
    });
}

TextInput::~TextInput()
{
    if (owned_)
        ::close(descriptor_);
}

std::unique_ptr<TextInput> TextInput::open(const QString& path, const QByteArray& encoding,
                                           QString& error)
{
    const bool standardInput = path == QLatin1String("-");
    const QString name = standardInput ? QStringLiteral("standard input") : path;
    // Without O_NONBLOCK a FIFO with no writer would hold the open for ever;
    // what it is gets checked on the open file, not on the name.
    const int descriptor = standardInput ? STDIN_FILENO
                                         : ::open(QFile::encodeName(path).constData(),
                                                  O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        error = QStringLiteral("can't read %1: %2").arg(name, systemError(errno));
        return nullptr;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        error = QStringLiteral("can't read %1: %2")
                    .arg(name, S_ISDIR(status.st_mode) ? systemError(EISDIR) : systemError(errno));
        if (!standardInput)
            ::close(descriptor);
        return nullptr;
    }
    std::unique_ptr<TextInput> input(
        new TextInput(descriptor, !standardInput, S_ISREG(status.st_mode), name, encoding));
    if (!input->decoder_.isValid()) {
        error = QStringLiteral("ICU has no %1 converter").arg(input->encodingName_);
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

std::optional<QString> TextInput::checkWhole()
{
    TextDecoder check(encodingName_.toLatin1());
    // Standard input may be a file read from its middle.
    const off_t start = ::lseek(descriptor_, 0, SEEK_CUR);
    QByteArray bytes(readPieceBytes, Qt::Uninitialized);
    QString text;
    for (;;) {
        ssize_t n;
        do
            n = ::read(descriptor_, bytes.data(), size_t(bytes.size()));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return QStringLiteral("can't read %1: %2").arg(name_, systemError(errno));
        text.clear();
        if (!check.decode(QByteArrayView(bytes).first(n), n == 0, text))
            return notText(check.errorOffset());
        if (n == 0)
            break;
    }
    if (start < 0 || ::lseek(descriptor_, start, SEEK_SET) != start)
        return QStringLiteral("can't read %1 again: %2").arg(name_, systemError(errno));
    return std::nullopt;
}

QString TextInput::notText(qint64 offset) const
{
    return QStringLiteral("%1 is not %2 text: a bad byte at offset %3 (--input-encoding names "
                          "another)")
        .arg(name_, encodingName_)
        .arg(offset);
}

bool TextInput::read(FrameTextStream& stream)
{
    if (regular_ || ready_) {
        ready_ = false;
        readNow(stream);
        return true;
    }
    notifier_->setEnabled(true);
    return false;
}

void TextInput::readNow(FrameTextStream& stream)
{
    QByteArray bytes(readPieceBytes, Qt::Uninitialized);
    ssize_t n;
    do
        n = ::read(descriptor_, bytes.data(), size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return; // woken for nothing: read() is asked again
    if (n < 0) {
        failure_ = QStringLiteral("can't read %1: %2").arg(name_, systemError(errno));
        stream.end();
        return;
    }
    QString text;
    if (!decoder_.decode(QByteArrayView(bytes).first(n), n == 0, text)) {
        failure_ = notText(decoder_.errorOffset());
        stream.end();
        return;
    }
    stream.append(text);
    if (n == 0)
        stream.end();
}

TextFrames::TextFrames(const CtlRequest& request, const QString& text,
                       std::unique_ptr<TextInput> input, int maxTextBytes,
                       const QString& codeTablePath, QObject* parent)
    : FrameSource(parent), request_(request), input_(std::move(input)),
      stream_(request.encoding, maxTextBytes), maxTextBytes_(maxTextBytes),
      codeTablePath_(codeTablePath)
{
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
    if (request_.command == Command::CacheStore || (!request_.wait && given_ > 0))
        return 1;
    return std::nullopt;
}

FrameSource::Next TextFrames::failed(const QString& error)
{
    done_ = true;
    return {Next::Status::Failed, {}, error};
}

FrameSource::Next TextFrames::frameFor(const QString& piece)
{
    const TableEncoding encoded =
        encodeWithCodeTable(codeTablePath_, piece, request_.encoding, maxTextBytes_);
    if (!encoded.isValid())
        return failed(codeTableUnusable(codeTablePath_, encoded.table));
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

FrameSource::Next TextFrames::next()
{
    if (done_)
        return {};
    const bool store = request_.command == Command::CacheStore;
    for (;;) {
        // A read that failed ends the text where it failed: what came before was sent.
        if (input_ && !input_->failure().isEmpty())
            return failed(input_->failure());
        if (store) {
            if (const std::optional<QStringView> start = stream_.head()) {
                if (start->isEmpty())
                    return failed(QStringLiteral("nothing to store: the text is empty"));
                // One frame, cut to the budget as the window cuts its selection.
                const TextCut cut = cutToBudget(*start, request_.encoding, maxTextBytes_);
                return frameFor(start->first(cut.length).toString());
            }
        } else if (std::optional<QString> piece = stream_.takePiece()) {
            // --no-wait sends one frame: a longer text is refused before it goes.
            if (!request_.wait && !stream_.finished())
                return failed(QStringLiteral("--no-wait sends a text of one frame, and this one "
                                             "needs more: leave out --no-wait, or send it in "
                                             "parts"));
            return frameFor(*piece);
        } else if (stream_.finished()) {
            if (given_ == 0)
                return failed(QStringLiteral("nothing to say: the text is empty"));
            done_ = true;
            return {};
        }
        if (stream_.ended()) {
            done_ = true;
            return {};
        }
        if (!input_->read(stream_))
            return {Next::Status::Pending, {}, {}};
    }
}

} // namespace ork::ctl
