// The patcher program `update`.

#include "patcher/TrelInstallerApp.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    velodar::CTrelInstallerApp patcher;
    return patcher.InitInstance(args);
}
