#pragma once

#include "ctl/frameplan.h"
#include "ctl/localetext.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <optional>

namespace ork::ctl {

// The frames a session sends, given one at a time as they become known.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct Next {
        enum class Status { Frame, Pending, End, Failed };
        Status status = Status::End;
        PlannedFrame frame;
        QString error; // Failed: one line; nothing more is sent
    };
    // Pending: nothing known yet; moreKnown() follows.
    virtual Next next() = 0;
    // How many frames there are, when known before the last one is sent.
    virtual std::optional<qsizetype> total() const { return std::nullopt; }
    // Never Pending, so never a moreKnown(): nothing need listen for it.
    virtual bool knownWhole() const { return false; }

signals:
    void moreKnown();
};

// Frames built beforehand.
class PlannedFrames final : public FrameSource {
    Q_OBJECT
public:
    explicit PlannedFrames(QList<PlannedFrame> frames, QObject* parent = nullptr);
    Next next() override;
    std::optional<qsizetype> total() const override { return frames_.size(); }
    bool knownWhole() const override { return true; }

private:
    QList<PlannedFrame> frames_;
    qsizetype next_ = 0;
};

// A file or standard input, read in pieces as they are wanted: a regular file
// at once, anything else (a pipe, a terminal, a device) when it has bytes, so
// the event loop never waits on it. A byte-order mark at its start is taken
// off (and may choose the encoding, see byteOrderMark).
class TextInput final : public QObject {
    Q_OBJECT
public:
    ~TextInput() override;
    // "-" is standard input. Nothing, with `error` set, when it can't be read.
    static std::unique_ptr<TextInput> open(const QString& path, const QByteArray& encoding,
                                           bool encodingChosen, QString& error);
    // Reads one piece now when that can't block, appends its text to `text`
    // and returns true; otherwise returns false and emits readable() once it
    // can. At a bad byte the text before it is appended and failure() is set.
    bool read(QString& text);
    bool atEnd() const { return atEnd_; }
    // Why the text could not be read, once it failed.
    const QString& failure() const { return failure_; }
    // A pipe, a terminal or a device: its text comes when its writer sends it.
    bool comesAsWritten() const { return !regular_; }
    // More bytes are there to read at once (a burst is still coming in).
    bool moreWaiting() const;

signals:
    void readable();

private:
    TextInput(int descriptor, bool owned, bool regular, const QString& name,
              const QByteArray& encoding, bool encodingChosen);
    void readNow(QString& text);
    void decode(QByteArrayView bytes, bool last, QString& text);
    std::optional<QString> checkWhole();
    QString notText(const TextDecoder& decoder, const QByteArray& encoding) const;

    int descriptor_;
    bool owned_;
    bool regular_;
    QString name_;
    QByteArray encoding_;
    bool encodingChosen_;
    std::unique_ptr<TextDecoder> decoder_; // once the start has told the encoding
    QByteArray head_;                      // the first bytes, until they have
    QString failure_;
    QSocketNotifier* notifier_ = nullptr;
    bool ready_ = false;
    bool atEnd_ = false;
};

// say and cache store: their text cut into frames as it is read.
class TextFrames final : public FrameSource {
    Q_OBJECT
public:
    // `input` null: the text is `text` itself. `codeTablePath` for Big5 and UTF-16.
    TextFrames(const CtlRequest& request, const QString& text, std::unique_ptr<TextInput> input,
               int maxTextBytes, const QString& codeTablePath, QObject* parent = nullptr);
    ~TextFrames() override;
    Next next() override;
    std::optional<qsizetype> total() const override;

private:
    Next frameFor(const QString& piece);
    Next failed(const QString& error);
    // False when the input has nothing now: moreKnown() follows.
    bool readFromInput();

    CtlRequest request_;
    std::unique_ptr<TextInput> input_;
    FrameTextStream stream_;
    int maxTextBytes_;
    QString codeTablePath_;
    qsizetype given_ = 0;
    bool done_ = false;
    QTimer pause_; // the input quiet this long sends what has come
};

// The frames of a request: a text read as it is sent, or built beforehand.
// Nothing, with `error` set, when the request can't be sent.
std::unique_ptr<FrameSource> makeFrameSource(const CtlRequest& request, int maxTextBytes,
                                             const QString& codeTablePath, QString& error);

} // namespace ork::ctl
