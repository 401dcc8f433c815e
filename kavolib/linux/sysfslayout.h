// Where the FC transport, the SCSI midlayer and the driver modules put their attributes, under a
// configurable sysfs root (normally /sys). The class directories are links into /sys/devices;
// reading through them follows the links.
#pragma once

#include <QString>

namespace kavo::linux_fc {

struct SysfsLayout
{
    QString root;  // "/sys"

    QString fcHosts() const { return root + QStringLiteral("/class/fc_host"); }
    QString fcHost(const QString& host) const { return fcHosts() + QLatin1Char('/') + host; }
    QString scsiHost(const QString& host) const { return root + QStringLiteral("/class/scsi_host/") + host; }
    QString remotePorts() const { return root + QStringLiteral("/class/fc_remote_ports"); }
    QString remotePort(const QString& rport) const { return remotePorts() + QLatin1Char('/') + rport; }
    QString scsiDevices() const { return root + QStringLiteral("/class/scsi_device"); }
    // The device directory of one SCSI device (H:C:T:L), holding block/, scsi_generic/, bsg/.
    QString scsiDevice(const QString& address) const
    {
        return scsiDevices() + QLatin1Char('/') + address + QStringLiteral("/device");
    }
    QString module(const QString& name) const { return root + QStringLiteral("/module/") + name; }
};

}  // namespace kavo::linux_fc
