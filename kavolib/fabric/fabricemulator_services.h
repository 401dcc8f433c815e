// One fabric's name server and FDMI server answering one request from the fabric model: the
// payload of an accept, or the reason and explanation of a reject. The CT framing (preamble,
// maximum size, residual) is the emulator's.
#pragma once

#include "fabric/fcgs/ctiu.h"
#include "fabricemulator_model.h"

#include <cstdint>
#include <vector>

namespace kavo::fabric {

struct ServiceAnswer
{
    bool accepted = false;
    std::vector<std::uint8_t> payload;  // of an accept
    std::uint8_t reason = 0;            // of a reject
    std::uint8_t explanation = 0;

    static ServiceAnswer accept(std::vector<std::uint8_t> payload) { return {true, std::move(payload), 0, 0}; }
    static ServiceAnswer reject(std::uint8_t reason, std::uint8_t explanation) { return {false, {}, reason, explanation}; }
};

// The name server answers each asking port with what its zones let it see; FDMI answers fabric-wide.
ServiceAnswer answerNameServer(const Fabric& fabric, const FabricPort& asker, const fcgs::CtRequestView& request);
ServiceAnswer answerFdmi(const Fabric& fabric, const fcgs::CtRequestView& request);

}  // namespace kavo::fabric
