// Which "TechSupportUrl" setting the About box's Tech Support button may open.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The setting as a web page address: a URL valid under strict parsing whose scheme is http or
// https. Anything else (a file, a program, a broken address) gives nothing, and nothing is opened.
std::optional<QUrl> AcceptedTechSupportUrl(const QString& setting);
