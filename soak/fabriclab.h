// The soak's Linux backend: the local host of the soak's SAN as a synthetic sysfs tree (its FC
// ports, and the targets they map with their LUNs as SCSI disks), and the SAN's fabrics, zones
// included, answering FDMI and the name server through FabricFaults. Each library start gets a
// backend of its own over the same tree and the same fabric, as a restarted library would.
#pragma once

#include "fabricfaults.h"

#include "backendfactory.h"
#include "sim/topology.h"
#include "tst_linux_sysfstree.h"

#include <memory>

class FabricLab
{
public:
    FabricLab(const kavo::Topology& topology, double faultRate, std::uint64_t seed);

    kavo::BackendChoice Choose() const;
    const FabricFaults& Faults() const { return *m_fabric; }
    int LocalPorts() const { return m_localPorts; }
    int Luns() const { return m_luns; }

private:
    void AddLocalHost(const kavo::Topology& topology);

    linuxtest::SysfsTree m_tree;
    QString m_hostName;
    std::shared_ptr<FabricFaults> m_fabric;
    int m_localPorts = 0;
    int m_luns = 0;
};
