#include "bench/form1.h"
#include "synthesis/codetablefile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Without any display Qt aborts with a page of plugin errors; say it in one line.
bool displayAvailable()
{
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

// The version, and the code table this bench would use: an install that
// lost it can't send Big5 or Unicode.
void printVersion()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString table = ork::findCodeTable(programFolder);
    QString text =
        QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
    if (!table.isEmpty()) {
        text += u"code table: "_qs + table + u'\n';
    } else {
        QStringList folders = ork::codeTableFolders(programFolder);
        for (QString& folder : folders)
            folder = QDir::toNativeSeparators(folder);
        text += u"code table: "_qs + ork::codeTableFileName + u" not found in "_qs +
                folders.join(u", "_qs) + u" (Big5 and Unicode can't be sent)\n"_qs;
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // The options that only print work without a display too.
    const std::unique_ptr<QCoreApplication> app =
        displayAvailable() ? std::make_unique<QApplication>(argc, argv)
                           : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ork7350-bench"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORK7350_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Test bench for the ORK7350 text-to-speech chip"));
    parser.addHelpOption();
    const QCommandLineOption versionOption(
        {QStringLiteral("v"), QStringLiteral("version")},
        QStringLiteral("Shows the version and the code table the bench uses."));
    parser.addOption(versionOption);
    parser.process(*app);

    if (parser.isSet(versionOption)) {
        printVersion();
        return 0;
    }
    if (!qobject_cast<QApplication*>(app.get())) {
        std::fprintf(stderr, "ork7350-bench: no display (DISPLAY is not set); run it from a "
                             "desktop session, or with QT_QPA_PLATFORM=offscreen\n");
        return 1;
    }
    Form1 window;
    window.show();
    return app->exec();
}
