// Entry point of Velmora Utility.
#include "platform/computername.h"
#include "platform/productversion.h"
#include "resources/stringids.h"
#include "resources/stringtable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(StringTable::Load(ids::IDS_PROGRAM_TITLE));
    QCoreApplication::setApplicationVersion(platform::productVersionText());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fibre Channel host bus adapter management"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    QTextStream out(stdout);
    out << StringTable::Load(ids::IDS_PROGRAM_TITLE) << ' ' << platform::productVersionText() << '\n'
        << "Local host: " << platform::computerName() << '\n';
    return 0;
}
