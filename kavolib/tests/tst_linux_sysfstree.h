// Synthetic sysfs trees for the Linux backend's tests, laid out as the kernel lays them out:
// devices under /sys/devices/<pci>/hostN with the class and bus directories as links into them,
// and attribute files in the kernel's own print formats. Also a decoder of the tagged lists.
// The benchmark's tree generator builds with it too, into a directory that is kept.
#pragma once

#include "kavoapi.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace linuxtest {

using Attributes = QMap<QString, QString>;  // file name -> content, as the kernel prints it

struct HostSpec
{
    int host = 0;
    QString pciFunction = QStringLiteral("0000:05:00.0");
    QString pciVendor = QStringLiteral("0x1077");
    QString pciDevice = QStringLiteral("0x2532");  // vendor and device: no file when empty
    QString driver;  // the driver bound to the PCI function (its driver link); none when empty
    QString module;  // the module that driver lives in (the driver's module link); none when empty
    Attributes fcHost;      // class/fc_host/hostN/
    Attributes statistics;  // class/fc_host/hostN/statistics/
    Attributes scsiHost;    // class/scsi_host/hostN/ (proc_name and the driver's attributes)
};

struct RemotePortRef
{
    int host = 0;
    int channel = 0;
    int number = 0;
    int targetId = -1;
    QString deviceDir;  // devices/.../hostN/rport-H:C-N
};

class SysfsTree
{
public:
    // In a temporary directory, removed with the tree.
    SysfsTree();
    // In `directory` (made when missing), which stays when the tree goes.
    explicit SysfsTree(const QString& directory);

    QString root() const { return m_base + QStringLiteral("/sys"); }
    QString deviceDir() const { return m_base + QStringLiteral("/dev"); }

    void addHost(const HostSpec& hostSpec);
    // roles as the transport prints them ("FCP Target"); a target gets the next SCSI target id.
    RemotePortRef addRemotePort(int host, int number, const QString& portName, const QString& roles,
                                Attributes more = {});
    // One logical unit of a target: its block and sg names may be empty; a bsg node always. A
    // disk's size is in 512-byte sectors, as the block layer prints it.
    void addLun(const RemotePortRef& port, std::uint64_t lun, const QString& block, const QString& sg,
                std::uint64_t sectors = kDefaultSectors);
    static constexpr std::uint64_t kDefaultSectors = 2097152;  // 1 GiB
    void addModule(const QString& name, const QString& version);

    // Raw files and directories under the sysfs root, for the odd cases.
    void putFile(const QString& relative, const QString& content);
    void putDirectory(const QString& relative);
    QString readFile(const QString& relative) const;

private:
    QString hostDeviceDir(int host) const;
    void makeTop();
    // The target's FC transport attributes, copied from its remote port, once per target.
    void addTargetTransport(const RemotePortRef& port, const QString& targetDir, const QString& target);

    std::unique_ptr<QTemporaryDir> m_temporary;  // null when building into a kept directory
    QString m_base;
    QMap<int, QString> m_hostDirs;  // host number -> devices/... path (relative)
    QMap<int, int> m_nextTargetId;  // per host
};

// The common FC transport attributes of a port in an online fabric, to start a HostSpec from.
Attributes onlineFabricPort(const QString& portName, const QString& nodeName, const QString& fabricName,
                            const QString& portId);
// The fc_host/statistics files, each counter given; the others print all ones.
Attributes statistics(std::uint64_t base);
// The supported_fc4s / active_fc4s text of a map with FCP (byte 2) and, if asked, FC-CT (byte 7).
QString fc4Text(bool withCt);

// A decoded tagged attribute list.
struct ListEntry
{
    std::uint16_t tag = 0;
    QByteArray value;
};
std::optional<std::vector<ListEntry>> decodeList(const std::vector<std::uint8_t>& bytes);
const ListEntry* findEntry(const std::vector<ListEntry>& entries, std::uint16_t tag);
std::uint64_t leValue(const QByteArray& value);
QByteArray text(const char* s);  // NUL included
WWN wwnOf(std::uint64_t value);

}  // namespace linuxtest
