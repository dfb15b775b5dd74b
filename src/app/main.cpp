/*
 * Checks that a display can be opened before the toolkit is touched, then names the application,
 * builds it and shows the main window. Without a display it prints a message pointing to the
 * command-line program and returns 1. Recovery is offered only after the window is shown, and the
 * event loop's result becomes the exit code.
 */
#include "gui/gui_init.h"
#include "utils/version.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string_view>

namespace {

// Shared by the theme icon lookup, the embedded image names and the desktop file name, so all
// three change together.
constexpr const char* kAppId = "org.pelmora.Pelmora";

// The toolkit aborts when it finds no display to open. A display is there when DISPLAY or
// WAYLAND_DISPLAY names one, or when a platform is chosen explicitly (QT_QPA_PLATFORM or
// -platform, for example "offscreen").
bool display_available(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform") {
            return true;
        }
    }
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Prefers the desktop theme's icon; the embedded images, such as
// :/icons/org.pelmora.Pelmora-48.png, are the fallback.
QIcon application_icon() {
    QIcon drawn;
    for (const int size : {48, 128, 256}) {
        drawn.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(kAppId)).arg(size));
    }
    return QIcon::fromTheme(QLatin1String(kAppId), drawn);
}

} // namespace

int main(int argc, char* argv[]) {
    if (!display_available(argc, argv)) {
        std::fputs("pelmora: no graphical display is available (DISPLAY and WAYLAND_DISPLAY are "
                   "not set).\n"
                   "The desktop program needs one; pelmora-cli runs the same simulations in a "
                   "terminal (see pelmora-cli --help).\n",
                   stderr);
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Pelmora"));
    QApplication::setApplicationVersion(QLatin1String(pelmora_version::full));
    QApplication::setOrganizationName(QStringLiteral("Pelmora"));
    QApplication::setOrganizationDomain(QStringLiteral("pelmora.org"));
    QApplication::setDesktopFileName(QLatin1String(kAppId));
    QApplication application(argc, argv);
    QApplication::setWindowIcon(application_icon());
    PortfolioSimulatorGUI window;
    window.show();
    window.offer_recovery();
    return QApplication::exec();
}
