// A local port as the fabric services know it: the host it belongs to and its port name. The
// Linux backend lists them from sysfs; the fabric's services only send requests through them.
#pragma once

#include "kavotypes.h"

#include <QString>

#include <cstdint>

namespace kavo::fabric {

// What enumeration needs: a port that has no readable port name cannot be named in any call and
// is not listed.
struct LocalPortId
{
    QString host;  // "host3"
    std::uint32_t hostNumber = 0;
    WWN portWwn{};
};

}  // namespace kavo::fabric
