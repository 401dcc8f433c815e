// velmora-cli path PORT_WWN TARGET_WWN --state marginal|online: marks the path to a target through
// one of this host's adapter ports Marginal, so that multipath stops preferring it, or Online again.
#pragma once

#include "clioptions.h"

#include <QString>

#include <cstdint>
#include <optional>

int RunPathCommand(const CliOptions& options);

// Why the change cannot be made from the path's present state, or none when it can: the FC
// transport makes a path Marginal only from Online, and Online only from Marginal.
std::optional<QString> PathChangeRefusal(std::uint32_t present, std::uint32_t wanted);
// What a refused change's status means for the user; `present` is the path's state as read again.
QString PathSetFailure(std::int32_t status, std::uint32_t present, std::uint32_t wanted);
