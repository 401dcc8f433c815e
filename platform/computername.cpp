/*
 * Trims the reported host name and substitutes a fixed text when nothing remains, so a name made
 * only of blanks counts as none.
 */
#include "platform/computername.h"

#include <QSysInfo>

namespace platform {

QString computerNameFrom(const QString& reported)
{
    const QString name = reported.trimmed();
    return name.isEmpty() ? QString::fromLatin1(kUnnamedHost) : name;
}

QString computerName()
{
    return computerNameFrom(QSysInfo::machineHostName());
}

}  // namespace platform
