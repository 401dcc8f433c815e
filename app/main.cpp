// Entry point of Velmora Utility.
#include "app/utilityapp.h"

#include <QByteArray>

#include <cstring>

namespace {

// --help and --version show no window, so they must work where there is no display (over ssh):
// Qt would otherwise end the process when it cannot reach one.
bool AsksOnlyForText(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--help-all", "-?", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (AsksOnlyForText(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CUtilityApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitCode();
    return CUtilityApp::exec();
}
