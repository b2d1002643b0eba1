// ork7350ctl: the bench's frames from a shell, for scripts and test rigs.

#include "ctl/ctlcommand.h"
#include "ctl/ctllink.h"
#include "ctl/ctlsession.h"
#include "link/portdirectory.h"
#include "synthesis/codetablefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>

using namespace ork::ctl;

namespace {

const char* const programName = "ork7350ctl";

void write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int failWith(ExitCode code, const QString& reason)
{
    write(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(programName), reason));
    return int(code);
}

// The text of say and cache store: the argument, a file or standard input (UTF-8).
std::optional<QString> readText(const CtlRequest& request, QString& error)
{
    if (request.textFile.isEmpty())
        return request.text;
    QFile file;
    const bool opened = request.textFile == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(request.textFile), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("can't read %1: %2").arg(request.textFile, file.errorString());
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(programName));

    const CommandLine commandLine = parseCommandLine(app.arguments());
    switch (commandLine.status) {
    case CommandLine::Status::Help:
        write(stdout, commandLine.help);
        return int(ExitCode::Ok);
    case CommandLine::Status::Version:
        write(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(programName),
                                                    QStringLiteral(ORK7350_VERSION)) +
                          ork::codeTableReport(QCoreApplication::applicationDirPath()));
        return int(ExitCode::Ok);
    case CommandLine::Status::Error:
        return failWith(ExitCode::BadInput, commandLine.error);
    case CommandLine::Status::Run:
        break;
    }
    const CtlRequest& request = commandLine.request;

    std::unique_ptr<CtlLink> link;
    if (request.link.usb)
        link = std::make_unique<UsbCtlLink>();
    else
        link = std::make_unique<SerialCtlLink>(request.link);

    // Every frame is built before the link is opened: bad input sends nothing.
    QString error;
    const std::optional<QString> text = readText(request, error);
    if (!text)
        return failWith(ExitCode::BadInput, error);
    // Where the bench finds it; the name beside the program when it is nowhere.
    QString codeTablePath = ork::findCodeTable(QCoreApplication::applicationDirPath());
    if (codeTablePath.isEmpty())
        codeTablePath =
            QDir(QCoreApplication::applicationDirPath()).filePath(ork::codeTableFileName);
    const FramePlan plan = planFrames(request, *text, link->maxTextBytes(), codeTablePath);
    if (!plan.isValid())
        return failWith(ExitCode::BadInput, plan.error);

    const std::optional<QString> failure = link->open();
    if (const QString notice = ork::takePortSettingsNotice(); !notice.isEmpty())
        write(stderr, QStringLiteral("%1: %2: COM numbers kept for this run only\n")
                          .arg(QLatin1String(programName), notice));
    if (failure)
        return failWith(ExitCode::LinkUnavailable, *failure);

    CtlSession session(*link, plan.frames, request.timeout, OutputFormat(request.json),
                       [](const QString& lines) { write(stdout, lines); });
    ExitCode exitCode = ExitCode::Ok;
    QObject::connect(&session, &CtlSession::finished, &app,
                     [&](ExitCode code, const QString& reason) {
                         exitCode = code;
                         if (code != ExitCode::Ok)
                             failWith(code, reason);
                         QCoreApplication::exit(int(code));
                     });
    QMetaObject::invokeMethod(&session, &CtlSession::start, Qt::QueuedConnection);
    app.exec();
    return int(exitCode);
}
