/*
 * Turns the four version macros of the build into an array and a dotted text, such as 1.2.3.4.
 */
#include "platform/productversion.h"

#include "velmora_version.h"

namespace platform {

ProductVersion productVersion()
{
    return {VELMORA_VERSION_P1, VELMORA_VERSION_P2, VELMORA_VERSION_P3, VELMORA_VERSION_P4};
}

QString productVersionText()
{
    const ProductVersion v = productVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

}  // namespace platform
