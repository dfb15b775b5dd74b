// The widget tests run offscreen, with the toolkit's test paths, so that they never draw on a
// real screen or touch a real Desktop (each test also gets a home folder of its own).

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QtMessageHandler default_handler = nullptr;

// The offscreen platform cannot resize windows to their size hints and says so for every
// window; the tests do not depend on it.
void quiet_offscreen_notes(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (message.contains(QStringLiteral("propagateSizeHints"))) {
        return;
    }
    default_handler(type, context, message);
}

} // namespace

int main(int argc, char* argv[]) {
    default_handler = qInstallMessageHandler(quiet_offscreen_notes);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
