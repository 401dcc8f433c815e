/*
 * Joins the version's numbers into text, dropping the fourth whenever the third is 0.
 */
#include "app/about/versiontext.h"

QString AboutVersionText(const platform::ProductVersion& version)
{
    QString text = QStringLiteral("%1.%2").arg(version[0]).arg(version[1]);
    if (version[2] != 0) {
        // 96 is one below 'a', so 1 gives 'a' and 26 gives 'z'.
        const auto letter = static_cast<unsigned char>((96 + version[2]) % 256);
        text += QLatin1Char(static_cast<char>(letter)) + QString::number(version[3]);
    }
    return text;
}
