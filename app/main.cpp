// Entry point of Velmora Utility.
#include "app/utilityapp.h"

int main(int argc, char* argv[])
{
    CUtilityApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitCode();
    return CUtilityApp::exec();
}
