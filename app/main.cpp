// Entry point of Velmora Utility.
#include "app/instancedirectory.h"
#include "app/librarystart.h"
#include "app/utilityapp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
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

// The folder for the one-copy lock and socket, chosen before Qt starts: without XDG_RUNTIME_DIR,
// Qt would make a folder of its own under /tmp and warn that the variable is not set. Ours is
// private to the user, and the variable then names it for the rest of the process.
InstanceDirectory PrepareInstanceDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    InstanceDirectory chosen = ChooseInstanceDirectory(runtime, QDir::tempPath());
    if (runtime.isEmpty() && chosen.problem.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(chosen.path));
    return chosen;
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool onlyText = AsksOnlyForText(argc, argv);
    if (onlyText && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chosen even for --help, whose offscreen start would otherwise have Qt warn about the variable.
    const InstanceDirectory instanceDirectory = PrepareInstanceDirectory();
    int exitCode = 0;
    {
        CUtilityApp app(argc, argv, onlyText ? InstanceDirectory{} : instanceDirectory);
        if (!app.InitInstance())
            return app.ExitCode();
        exitCode = CUtilityApp::exec();
    }
    // Closed while the library was still reading its SAN: that read goes on for as long as it
    // takes and is of no use now. Ending the usual way would destroy the process's statics under
    // it; everything of the program's own has been written and closed by now.
    if (CLibraryStart::AnyRunning()) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
