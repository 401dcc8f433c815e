// Which backend the library serves, from the environment: KAVO_BACKEND unset or "simulated"
// gives the simulated SAN of the KAVO_TOPOLOGY file (the built-in demo SAN without one).
#pragma once

#include "backend.h"

#include <QString>

#include <memory>

namespace kavo {

struct BackendChoice
{
    std::shared_ptr<Backend> backend;  // null: no backend at all
    KAVO_STATUS status = KAVO_OK;      // what Kavo_InitLib answers
    QString error;                     // for stderr; empty when all went well
};

BackendChoice chooseBackend();

}  // namespace kavo
