// A window test run by hand (build/bin/form1_test) gets what ctest gives it:
// Qt's offscreen platform, the fonts the window's sizes are written for, and
// settings and work logs of its own in the build folder, never the user's.
// What is set already (by ctest, or by whoever runs it) is kept.

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>

namespace {

void setIfUnset(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

// Before main, so before any QApplication reads the environment.
void setTestEnvironment()
{
    setIfUnset("QT_QPA_PLATFORM", "offscreen");
    setIfUnset("FONTCONFIG_FILE", ORK_TEST_FONTCONFIG_FILE);
    const QByteArray own = QByteArray(ORK_TEST_BY_HAND_DIR "/") + program_invocation_short_name;
    setIfUnset("XDG_CONFIG_HOME", own + "/config");
    setIfUnset("XDG_STATE_HOME", own + "/state");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(setTestEnvironment)
