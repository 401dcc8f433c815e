// Which backend the library serves, from the environment:
//   KAVO_BACKEND "sim" (or "simulated"): the simulated SAN of the KAVO_TOPOLOGY file, the built-in
//     demo SAN without one;
//   KAVO_BACKEND "linux": this host's FC adapters, read from KAVO_SYSFS_ROOT (/sys) with SCSI
//     commands sent to the nodes under KAVO_DEV_DIR (/dev), and the fabric's services asked through
//     the FC bsg nodes there, or, when KAVO_FABRIC_TOPOLOGY names a topology file, answered by the
//     fabrics of that file;
//   KAVO_BACKEND unset or empty: the topology file when KAVO_TOPOLOGY names one, else this host's
//     adapters when it has any, else the demo SAN.
#pragma once

#include "backend.h"

#include <QString>

#include <functional>
#include <memory>

namespace kavo {

struct BackendChoice
{
    std::shared_ptr<Backend> backend;  // null: no backend at all
    KAVO_STATUS status = KAVO_OK;      // what Kavo_InitLib answers
    QString error;                     // for stderr; empty when all went well
    std::uint32_t sanKind = 0;         // KAVO_SAN_..., 0 with no backend
    QString sanName;                   // the topology file or the local host, as Kavo_GetSanSource gives it
    QString noLocalAdapters{};         // why this host's adapters are not served, or why there are none
};

BackendChoice chooseBackend();

// Tests that link the library's sources serve a backend they built (a synthetic tree, a SCSI
// transport they answer) through the C interface; an empty function gives the choice back.
void setBackendChooserForTests(std::function<BackendChoice()> chooser);

}  // namespace kavo
