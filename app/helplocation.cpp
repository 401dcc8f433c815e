/*
 * Looks for the help page in one directory after another and returns the first hit. A setting
 * whose directory lacks the page does not end the search; the program's directories follow in list
 * order.
 */
#include "app/helplocation.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString StartPageUnder(const QString& installDir)
{
    const QString page = QDir(installDir).filePath(QStringLiteral("%1/%2").arg(QLatin1String(kHelpSubdirectory),
                                                                                 QLatin1String(kHelpStartPage)));
    // isFile also turns down a folder that bears the page's name.
    return QFileInfo(page).isFile() ? QFileInfo(page).absoluteFilePath() : QString();
}

}  // namespace

QString FindHelpStartPage(const std::optional<QString>& velmoraDir, const QStringList& programDirs)
{
    if (velmoraDir) {
        if (QString page = StartPageUnder(*velmoraDir); !page.isEmpty())
            return page;
    }
    for (const QString& dir : programDirs) {
        if (QString page = StartPageUnder(dir); !page.isEmpty())
            return page;
    }
    return {};
}
