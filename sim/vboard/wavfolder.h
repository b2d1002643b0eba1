#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The folder the board speaks into. Every file is created anew, under the
// next free number: a name already taken, by an earlier run or by a link
// someone planted, is passed over, never followed or replaced.
class WavFolder {
public:
    // Creates the folder if needed. Refuses a path through a link (any of its
    // components) and a folder that belongs to another user, root included:
    // someone else could plant links in it or choose where it leads; `error`
    // then says so in one line.
    static std::unique_ptr<WavFolder> open(const QString& path, QString* error);
    ~WavFolder();
    WavFolder(const WavFolder&) = delete;
    WavFolder& operator=(const WavFolder&) = delete;

    QString path() const { return path_; }
    // Writes `contents` to the next free utterance-NNNNNN.wav; returns its
    // path, or an empty string with `error` set.
    QString write(const QByteArray& contents, QString* error);

private:
    WavFolder(int descriptor, const QString& path) : descriptor_(descriptor), path_(path) {}

    int descriptor_;
    QString path_;
    int nextNumber_ = 1;
};
