#include "gui/gui_init.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    PortfolioSimulatorGUI window;
    window.show();
    return QApplication::exec();
}
