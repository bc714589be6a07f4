// Runs the tests inside a QApplication on the offscreen platform unless the
// environment names another.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/main_window.h"

namespace {

QtMessageHandler default_handler = nullptr;

// The offscreen platform says what it cannot do; nothing else is silenced.
void filter_platform_notes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    default_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Examples installed on this machine must not decide where a dialog starts.
    const QTemporaryDir no_data;
    setenv("XDG_DATA_HOME", no_data.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_DIRS", no_data.path().toLocal8Bit().constData(), 1);
    default_handler = qInstallMessageHandler(filter_platform_notes);
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    name_application();
    return RUN_ALL_TESTS();
}
