/*
 * Checks an address by strict parsing and by scheme, which QUrl lower-cases, so "HTTPS:" passes
 * too.
 */
#include "app/about/techsupporturl.h"

std::optional<QUrl> AcceptedTechSupportUrl(const QString& setting)
{
    const QUrl url(setting, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    return url;
}
