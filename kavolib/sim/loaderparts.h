// The topology loader's readers for each part of the file. The file is read in an order where
// everything referred to is known first: adapter types and targets, then hosts, then faults and
// zones.
#pragma once

#include "loaderjson.h"
#include "topology.h"

#include <map>
#include <optional>
#include <vector>

namespace kavo::loader {

// What later parts of the file may refer to; adapters claim their port WWNs as they are read.
struct SanReferences
{
    SanReferences(const std::map<std::uint32_t, QString>& types, const std::vector<TargetSpec>& targets);

    const std::map<std::uint32_t, QString>& adapterTypes;
    std::map<WwnBytes, QString> adapterPlaces;  // port WWN -> where that adapter is in the file

    const TargetSpec* findTarget(const WwnBytes& portWwn) const;

private:
    // Every adapter and every mapping looks a target up: a scan would make large files quadratic.
    std::map<WwnBytes, const TargetSpec*> m_targets;
};

std::map<std::uint32_t, QString> readAdapterTypes(const JsonField& field);
std::vector<TargetSpec> readTargets(const JsonField& field);
AdapterSpec readAdapter(const JsonField& field, SanReferences& references);
std::array<CounterSpec, kStatisticCount> defaultStatistics();
std::array<CounterSpec, kStatisticCount> readStatistics(const JsonField& field);
std::vector<MappingSpec> readMappings(const JsonField& field, const SanReferences& references);
// localHostKey: the file's localHost, if it has one. Fills topology.hosts and topology.localHost.
void readHosts(const JsonField& field, const std::optional<QString>& localHostKey, const QString& machineName,
               SanReferences& references, Topology& topology);
// A host name as the library passes it on: 1 to 47 bytes in UTF-8.
QString readHostName(const JsonField& field);
std::vector<FaultSpec> readFaults(const JsonField& field, const SanReferences& references);
std::vector<ZoneSpec> readZones(const JsonField& field, const SanReferences& references);

}  // namespace kavo::loader
