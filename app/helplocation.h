// Where Help Contents finds the help start page: "Help/Introduction.htm" under the installation
// directory of the "VelmoraDir" setting, or under the first of the program's own directories that
// holds it (an installed program's share directory, or the build tree).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

inline constexpr const char* kHelpStartPage = "Introduction.htm";
inline constexpr const char* kHelpSubdirectory = "Help";

// The full path of an existing start page, or empty when none of the directories holds one.
QString FindHelpStartPage(const std::optional<QString>& velmoraDir, const QStringList& programDirs);
