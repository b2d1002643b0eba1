#include "core/worklogrecorder.h"

#include "core/messages.h"
#include "core/workrecord.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ork {

WorkLogRecorder::WorkLogRecorder(Tell tell) : tell_(std::move(tell)) {}

WorkLogRecorder::~WorkLogRecorder() = default;

void WorkLogRecorder::start(const QString& folder, const WorkLogSettings& settings)
{
    folder_ = folder;
    settings_ = settings;
    switches_ = settings_.load();
    if (switches_.recordToFile)
        open();
}

void WorkLogRecorder::setSwitches(const WorkLogSwitches& switches)
{
    const bool recordWasOn = switches_.recordToFile;
    switches_ = switches;
    settings_.save(switches_);
    if (switches_.recordToFile && !recordWasOn)
        open();
    else if (!switches_.recordToFile)
        record_.reset();
}

void WorkLogRecorder::open()
{
    if (folder_.isEmpty())
        return;
    QString error;
    record_ =
        WorkRecord::open(folder_, QDateTime::currentDateTime(), WorkRecord::defaultBound, &error);
    // Told once the record is in place, so a line about the folder is
    // recorded too.
    if (!record_)
        tell_(messages::recordNotKept.arg(error));
    else if (!record_->notice().isEmpty())
        tell_(messages::recordFolderTightened.arg(record_->notice()));
}

void WorkLogRecorder::write(const LineTime& at, const QString& crLfText)
{
    if (!record_ || record_->isStopped())
        return;
    // A stopped record stays open, to be closed with the window: closing
    // waits for the disk.
    if (const std::optional<QString> stopped = record_->write(at, crLfText))
        tell_(messages::recordStopped.arg(*stopped));
}

QString WorkLogRecorder::filePath() const
{
    return record_ ? record_->filePath() : QString();
}

std::optional<QString> saveWorkLogText(const QString& fileName, const QString& text)
{
    const QFileInfo target(fileName);
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(text.toUtf8()) < 0 || !file.flush())
        return file.errorString();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        ::fsync(file.handle()) != 0 ||
        ::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(fileName).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    file.setAutoRemove(false);
    return std::nullopt;
}

} // namespace ork
