// The adapters of other hosts as the fabric describes them: their records and their server, HBA
// and port attribute lists, built once from a query set's answers. FDMI gives most of an
// adapter; an initiator only the name server knows has its names and id, nothing more. What the
// fabric does not say is left out, or all ones for the numbers the pages show as numbers.
#pragma once

#include "fabricdirectory.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kavo::fabric {

struct RemoteAdapter
{
    WWN portWwn{};
    std::optional<WWN> nodeWwn;
    WWN fabricWwn{};                // the fabric of the local port it was found through
    std::optional<QString> model;   // for the record's type code
    QString hostName;               // at most 47 bytes of UTF-8
    std::vector<std::uint8_t> serverList;
    std::vector<std::uint8_t> hbaList;
    std::vector<std::uint8_t> portList;
};

// FDMI's ports in the order the directory holds them, then the name-server-only initiators.
std::vector<RemoteAdapter> remoteAdapters(const FabricDirectory& directory, const WWN& fabric);

// The host name of an adapter: FDMI's, else the "HN:" field of a symbolic name, else the node
// WWN's text ("20.00.00.00.C9.AB.CD.EF"), else the port WWN's; cut to 47 bytes of UTF-8 on a
// character boundary.
QString remoteHostName(const std::optional<QByteArray>& fdmiHostName, const std::vector<QByteArray>& symbolicNames,
                       const std::optional<WWN>& nodeWwn, const WWN& portWwn);
// The word after "HN:" in a symbolic name (lpfc: "... HN:dbhost02 OS:Linux"); none without one.
std::optional<QByteArray> hostNameField(const QByteArray& symbolicName);

}  // namespace kavo::fabric
