// The topology loader's readers for each part of the file. The file is read in an order where
// everything referred to is known first: adapter types and targets, then hosts, then faults and
// zones. The lists are read an element at a time, as the file is read; what is checked across
// elements (duplicates, the local host) stays with the list's reader.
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

class TargetsReader
{
public:
    explicit TargetsReader(std::vector<TargetSpec>& targets) : m_targets(targets) {}
    void read(const JsonField& element);
    // Once all are read: the list takes no more room than it needs.
    void finish() { m_targets.shrink_to_fit(); }

private:
    std::vector<TargetSpec>& m_targets;
    std::map<WwnBytes, QString> m_places;  // port WWN -> where that target is in the file
};

AdapterSpec readAdapter(const JsonField& field, SanReferences& references);
std::array<CounterSpec, kStatisticCount> defaultStatistics();
std::array<CounterSpec, kStatisticCount> readStatistics(const JsonField& field);
// A port's fabric notification counters, {"cn": 3, "liInvalidCrc": {"start": 1, "rate": 0.5}};
// a remote port has no congestion signals.
enum class FpinKeys { WithSignals, WithoutSignals };
FpinSpecs readFpin(const JsonField& field, FpinKeys keys);
std::vector<MappingSpec> readMappings(const JsonField& field, const SanReferences& references);
// Fills topology.hosts and topology.localHost. Which host is local: the host marked "local" (its
// name defaulting to localHostKey, the file's localHost, else to machineName), else the host so
// named, else none.
class HostsReader
{
public:
    HostsReader(const std::optional<QString>& localHostKey, const QString& machineName, SanReferences& references,
                Topology& topology);
    void read(const JsonField& element);
    void finish();

private:
    bool readLocalMark(const JsonObjectReader& object) const;
    QString readName(const JsonObjectReader& object, bool isLocal) const;

    std::optional<QString> m_fileLocalHost;
    QString m_defaultName;                // the file's localHost, else the machine's name
    std::optional<QString> m_markedPlace;  // the host marked local so far
    std::map<QString, QString> m_namePlaces;
    SanReferences& m_references;
    Topology& m_topology;
};

// A host name as the library passes it on: 1 to 47 bytes in UTF-8.
QString readHostName(const JsonField& field);
FaultSpec readFault(const JsonField& field, const SanReferences& references);

class ZonesReader
{
public:
    ZonesReader(std::vector<ZoneSpec>& zones, const SanReferences& references) : m_zones(zones), m_references(references) {}
    void read(const JsonField& element);

private:
    std::vector<ZoneSpec>& m_zones;
    const SanReferences& m_references;
    std::map<QString, QString> m_places;  // zone name -> where that zone is in the file
};

// The events section: each element an event, or a flap that expands into its link downs and ups.
class EventsReader
{
public:
    EventsReader(const Topology& topology, std::vector<EventSpec>& events);
    void read(const JsonField& element);
    // Once all are read: the events in the order they are due.
    void finish();

private:
    // The host number the event posts from, and the adapter's port WWN when it names one.
    void readSource(const JsonObjectReader& object, EventSpec& event, WwnBytes& port) const;
    void readFlap(const JsonObjectReader& object, const EventSpec& first);
    void add(EventSpec event, const QString& place);

    std::vector<EventSpec>& m_events;
    std::map<WwnBytes, std::uint32_t> m_localHosts;  // local port WWN -> its host number
    std::map<WwnBytes, QString> m_otherHosts;         // other hosts' port WWNs -> the host's name
};

}  // namespace kavo::loader
