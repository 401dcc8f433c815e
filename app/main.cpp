// Entry point of Velmora Utility.
#include "app/instancedirectory.h"
#include "app/librarystart.h"
#include "app/utilityapp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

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

// Without a display Qt would print its plugin warnings and a hint to reinstall, then abort. While
// the application is made, Qt's messages are held here: when it gives up, one line says what is
// missing and the program ends with status 1, as for any window that cannot be created; when it
// succeeds, the held messages go out as they came.
class NoDisplayExit
{
public:
    NoDisplayExit() { s_previous = qInstallMessageHandler(&NoDisplayExit::Handle); }
    ~NoDisplayExit()
    {
        qInstallMessageHandler(s_previous);
        for (const Held& held : s_previous ? s_held : std::vector<Held>{}) {
            const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
            s_previous(held.type, context, held.message);
        }
        s_held.clear();
    }
    NoDisplayExit(const NoDisplayExit&) = delete;
    NoDisplayExit& operator=(const NoDisplayExit&) = delete;

private:
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString message;
    };

    static QString Variable(const char* name)
    {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty() ? QStringLiteral("%1 not set").arg(QLatin1String(name))
                               : QStringLiteral("%1=%2").arg(QLatin1String(name), value);
    }

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtFatalMsg) {
            s_held.push_back({type, QByteArray(context.category ? context.category : "default"), message});
            return;
        }
        QString what = Variable("DISPLAY") + QStringLiteral(", ") + Variable("WAYLAND_DISPLAY");
        if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            what += QStringLiteral(", ") + Variable("QT_QPA_PLATFORM");
        const QByteArray line = QStringLiteral("Velmora Utility: no display to open the window on (%1); "
                                               "velmora-cli shows the SAN without one\n")
                                    .arg(what)
                                    .toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(nullptr);
        std::_Exit(1);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline std::vector<Held> s_held;
};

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
        auto noDisplay = std::make_optional<NoDisplayExit>();
        CUtilityApp app(argc, argv, onlyText ? InstanceDirectory{} : instanceDirectory);
        noDisplay.reset();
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
