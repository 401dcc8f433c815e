// The paths and addresses read from settings: the text as the firmware file chosen (whose folder
// becomes "LastFWDir"), as "VelmoraDir" where Help Contents looks for its page, and as
// "TechSupportUrl" for the About box.
#include "app/about/techsupporturl.h"
#include "app/framesettings.h"
#include "app/helplocation.h"
#include "firmware/downloadprogress.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QString directory = FirmwareDirectoryOf(text);
    if (directory.size() >= text.size() && !(directory.isEmpty() && text.isEmpty()))
        std::abort();
    (void)FirmwarePathFits(text);

    (void)FindHelpStartPage(framesettings::VelmoraDirFrom(text), {});

    if (const std::optional<QUrl> url = AcceptedTechSupportUrl(text)) {
        if (!url->isValid() || (url->scheme() != QLatin1String("http") && url->scheme() != QLatin1String("https")))
            std::abort();
    }
    return 0;
}
