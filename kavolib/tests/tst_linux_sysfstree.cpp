/*
 * Builds a directory tree that looks to the backend like the kernel's sysfs, and offers helpers to
 * make attribute texts and to decode the library's little-endian lists. Real directories lie under
 * devices/ and links under class/ and bus/ point into them, so a change made through a class path
 * lands in the device tree. The order of calls matters: addHost() records a host's directory,
 * addRemotePort() builds on it and returns a reference, and addLun() hangs SCSI devices below that
 * reference. File system errors while building end the test program, so the builders return no
 * status.
 */
#include "tst_linux_sysfstree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace linuxtest {

namespace {

// Creates missing parents too and accepts a directory that already exists, so callers may ask for
// the same path repeatedly.
void makeDirectory(const QString& path)
{
    if (!QDir().mkpath(path))
        qFatal("%s %s", "cannot make ", qPrintable(path));
}

// Replaces the content of an existing file. Links on the way are followed, and the file is closed
// when the function returns, so the backend can read it at once.
void writeFile(const QString& path, const QString& content)
{
    makeDirectory(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("%s %s", "cannot write ", qPrintable(path));
    file.write(content.toUtf8());
}

// A class directory entry as the kernel makes it: a link into the device tree.
void link(const QString& target, const QString& linkPath)
{
    // Linking fails when the name is already taken and then ends the run. Callers that may come by
    // twice, such as two LUNs of one target, have to check beforehand.
    makeDirectory(QFileInfo(linkPath).path());
    if (!QFile::link(target, linkPath))
        qFatal("%s %s", "cannot link ", qPrintable(linkPath));
}

// Keys are file names and values go out unchanged, so the trailing newline sysfs prints must be in
// the value. The directory is made even for an empty set.
void writeAttributes(const QString& dir, const Attributes& attributes)
{
    makeDirectory(dir);
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        writeFile(dir + QLatin1Char('/') + it.key(), it.value());
}

}  // namespace

// The tree owns its temporary directory, which is deleted together with the object. Paths taken
// from the tree are of no use after that.
SysfsTree::SysfsTree()
    : m_temporary(std::make_unique<QTemporaryDir>())
{
    if (!m_temporary->isValid())
        qFatal("no temporary directory");
    m_base = m_temporary->path();
    makeTop();
}

// Builds in a directory the caller chose and leaves it there, as m_temporary stays null. The path
// is made absolute because a relative link target would be resolved from the link's own directory.
SysfsTree::SysfsTree(const QString& directory)
    : m_base(QDir(directory).absolutePath())
{
    makeTop();
}

// The class directories exist even before a host is added, so an empty tree reads as a system
// without ports. Others, such as class/block, appear when the first link is put there.
void SysfsTree::makeTop()
{
    makeDirectory(root() + QStringLiteral("/class/fc_host"));
    makeDirectory(root() + QStringLiteral("/class/scsi_host"));
    makeDirectory(root() + QStringLiteral("/class/fc_remote_ports"));
    makeDirectory(root() + QStringLiteral("/class/scsi_device"));
    makeDirectory(deviceDir());
}

// An unknown host yields the bare root with a slash, since value() returns an empty string. That
// is why addHost() has to come first.
QString SysfsTree::hostDeviceDir(int host) const
{
    return root() + QLatin1Char('/') + m_hostDirs.value(host);
}

void SysfsTree::addHost(const HostSpec& hostSpec)
{
    const QString hostName = QStringLiteral("host%1").arg(hostSpec.host);
    const QString function = QStringLiteral("devices/pci0000:00/0000:00:03.0/") + hostSpec.pciFunction;
    // Kept relative to root(); hostDeviceDir() puts the root in front.
    m_hostDirs.insert(hostSpec.host, function + QLatin1Char('/') + hostName);
    const QString functionDir = root() + QLatin1Char('/') + function;
    // An empty field means that the file is absent, which lets a test describe a device with
    // missing attributes.
    if (!hostSpec.pciVendor.isEmpty())
        writeFile(functionDir + QStringLiteral("/vendor"), hostSpec.pciVendor + QLatin1Char('\n'));
    if (!hostSpec.pciDevice.isEmpty())
        writeFile(functionDir + QStringLiteral("/device"), hostSpec.pciDevice + QLatin1Char('\n'));
    if (!hostSpec.driver.isEmpty()) {
        const QString driverDir = root() + QStringLiteral("/bus/pci/drivers/") + hostSpec.driver;
        makeDirectory(driverDir);
        // The link is made once per PCI function. Two hosts with a driver therefore need different
        // pciFunction values.
        link(driverDir, functionDir + QStringLiteral("/driver"));
        // Two ports of one card share their driver's directory and its module link.
        if (!hostSpec.module.isEmpty() && !QFileInfo(driverDir + QStringLiteral("/module")).isSymLink()) {
            const QString moduleDir = root() + QStringLiteral("/module/") + hostSpec.module;
            makeDirectory(moduleDir);
            link(moduleDir, driverDir + QStringLiteral("/module"));
        }
    }

    const QString hostDir = hostDeviceDir(hostSpec.host);
    // The host name occurs twice, as in hostN/fc_host/hostN. From the class entry the device link
    // leads back to hostN, and from there the parent directory is the PCI function.
    const QString fcHostDir = hostDir + QStringLiteral("/fc_host/") + hostName;
    writeAttributes(fcHostDir, hostSpec.fcHost);
    // Without statistics the directory is not created at all, which differs from a directory with
    // no files in it.
    if (!hostSpec.statistics.isEmpty())
        writeAttributes(fcHostDir + QStringLiteral("/statistics"), hostSpec.statistics);
    link(hostDir, fcHostDir + QStringLiteral("/device"));
    link(fcHostDir, root() + QStringLiteral("/class/fc_host/") + hostName);

    const QString scsiHostDir = hostDir + QStringLiteral("/scsi_host/") + hostName;
    writeAttributes(scsiHostDir, hostSpec.scsiHost);
    link(hostDir, scsiHostDir + QStringLiteral("/device"));
    link(scsiHostDir, root() + QStringLiteral("/class/scsi_host/") + hostName);
}

// Adds a port below a host and returns the reference addLun() needs. The attributes describe an
// online port; entries in more are inserted last, so they replace a default of the same name or
// add to the set.
RemotePortRef SysfsTree::addRemotePort(int host, int number, const QString& portName, const QString& roles,
                                       Attributes more)
{
    RemotePortRef ref;
    ref.host = host;
    ref.number = number;
    const QString name = QStringLiteral("rport-%1:%2-%3").arg(host).arg(ref.channel).arg(number);
    ref.deviceDir = hostDeviceDir(host) + QLatin1Char('/') + name;
    // Target ids count up per host and are used up by targets alone. A target, an initiator and
    // another target get 0, no number and 1; the initiator keeps the default of RemotePortRef.
    if (roles.contains(QLatin1String("FCP Target")))
        ref.targetId = m_nextTargetId[host]++;
    Attributes attributes = {
        {QStringLiteral("port_name"), portName + QLatin1Char('\n')},
        {QStringLiteral("roles"), roles + QLatin1Char('\n')},
        {QStringLiteral("port_state"), QStringLiteral("Online\n")},
        {QStringLiteral("scsi_target_id"), QStringLiteral("%1\n").arg(ref.targetId)},
        {QStringLiteral("supported_classes"), QStringLiteral("Class 3\n")},
        {QStringLiteral("maxframe_size"), QStringLiteral("2048 bytes\n")},
    };
    for (auto it = more.begin(); it != more.end(); ++it)
        attributes.insert(it.key(), it.value());
    // The same pattern as for hosts: the class entry lies inside the device directory and links
    // back to it, so the port's target directories are reached through its device link.
    const QString classDir = ref.deviceDir + QStringLiteral("/fc_remote_ports/") + name;
    writeAttributes(classDir, attributes);
    link(ref.deviceDir, classDir + QStringLiteral("/device"));
    link(classDir, root() + QStringLiteral("/class/fc_remote_ports/") + name);
    return ref;
}

// Adds the target's transport entry, once per target. The early return is needed because addLun()
// calls this for each LUN and the links below can't be made twice.
void SysfsTree::addTargetTransport(const RemotePortRef& port, const QString& targetDir, const QString& target)
{
    const QString transportDir = targetDir + QStringLiteral("/fc_transport/") + target;
    if (QFileInfo::exists(transportDir))
        return;
    const QString rportName = QFileInfo(port.deviceDir).fileName();
    const QString rportDir = port.deviceDir + QStringLiteral("/fc_remote_ports/") + rportName + QLatin1Char('/');
    Attributes attributes;
    // The values are copied from the port's files at this moment, so a later change to the port
    // does not show here. A missing file is skipped: addRemotePort() writes node_name and port_id
    // only when the caller passes them.
    for (const char* name : {"node_name", "port_name", "port_id"}) {
        QFile file(rportDir + QLatin1String(name));
        if (file.open(QIODevice::ReadOnly))
            attributes.insert(QLatin1String(name), QString::fromUtf8(file.readAll()));
    }
    writeAttributes(transportDir, attributes);
    link(targetDir, transportDir + QStringLiteral("/device"));
    link(transportDir, root() + QStringLiteral("/class/fc_transport/") + target);
    link(targetDir, root() + QStringLiteral("/bus/scsi/devices/") + target);
}

// Adds one SCSI device below a port. The LUN is the kernel's integer, not the library's number:
// 0x412C gives the address 3:0:0:16684 on target 0 of host 3.
void SysfsTree::addLun(const RemotePortRef& port, std::uint64_t lun, const QString& block, const QString& sg,
                       std::uint64_t sectors)
{
    const QString target = QStringLiteral("target%1:%2:%3").arg(port.host).arg(port.channel).arg(port.targetId);
    const QString address = QStringLiteral("%1:%2:%3:%4").arg(port.host).arg(port.channel).arg(port.targetId).arg(lun);
    const QString targetDir = port.deviceDir + QLatin1Char('/') + target;
    const QString deviceDir = targetDir + QLatin1Char('/') + address;
    addTargetTransport(port, targetDir, target);
    // The midlayer prints the INQUIRY fields at their full width: vendor 8, model 16, revision 4.
    writeAttributes(deviceDir, {{QStringLiteral("type"), QStringLiteral("0\n")},
                                {QStringLiteral("vendor"), QStringLiteral("KAVOSTOR\n")},
                                {QStringLiteral("model"), QStringLiteral("VIRTUAL DISK    \n")},
                                {QStringLiteral("rev"), QStringLiteral("0001\n")},
                                {QStringLiteral("state"), QStringLiteral("running\n")}});
    // An empty name gives a device without a block disk.
    if (!block.isEmpty()) {
        const QString blockDir = deviceDir + QStringLiteral("/block/") + block;
        // In sysfs this size counts 512-byte sectors whatever the disk's block size is.
        writeFile(blockDir + QStringLiteral("/size"), QStringLiteral("%1\n").arg(sectors));
        link(deviceDir, blockDir + QStringLiteral("/device"));
        link(blockDir, root() + QStringLiteral("/class/block/") + block);
    }
    // Just the directory's name matters here: it tells which sg node belongs to the device.
    if (!sg.isEmpty())
        makeDirectory(deviceDir + QStringLiteral("/scsi_generic/") + sg);
    // Made for every LUN, so one without an sg name still has a way to take commands.
    makeDirectory(deviceDir + QStringLiteral("/bsg/") + address);
    const QString classDir = deviceDir + QStringLiteral("/scsi_device/") + address;
    makeDirectory(classDir);
    link(deviceDir, classDir + QStringLiteral("/device"));
    // This class lists the devices of all hosts side by side, which allows finding a LUN by its
    // address without going through the remote port.
    link(classDir, root() + QStringLiteral("/class/scsi_device/") + address);
    link(deviceDir, root() + QStringLiteral("/bus/scsi/devices/") + address);
}

// May be called before or after addHost() names the same module, since both accept an existing
// directory.
void SysfsTree::addModule(const QString& name, const QString& version)
{
    writeFile(root() + QStringLiteral("/module/") + name + QStringLiteral("/version"), version + QLatin1Char('\n'));
}

// Removing the old entry first matters when it is a link: writing would otherwise go through it
// and change the file it points to. Links in the parent path are still followed.
void SysfsTree::putFile(const QString& relative, const QString& content)
{
    const QString path = root() + QLatin1Char('/') + relative;
    QFile::remove(path);
    writeFile(path, content);
}

// A file or link of that name is replaced by a directory. An existing directory stays with its
// content, because remove() does not delete directories.
void SysfsTree::putDirectory(const QString& relative)
{
    const QString path = root() + QLatin1Char('/') + relative;
    QFile::remove(path);
    makeDirectory(path);
}

// A file that is missing and one that is empty both give an empty string.
QString SysfsTree::readFile(const QString& relative) const
{
    QFile file(root() + QLatin1Char('/') + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Attributes of a port logged in to a fabric. The names and the port id are taken as text with
// their 0x prefix; the newline is added here.
Attributes onlineFabricPort(const QString& portName, const QString& nodeName, const QString& fabricName,
                            const QString& portId)
{
    return {
        {QStringLiteral("port_name"), portName + QLatin1Char('\n')},
        {QStringLiteral("node_name"), nodeName + QLatin1Char('\n')},
        {QStringLiteral("fabric_name"), fabricName + QLatin1Char('\n')},
        {QStringLiteral("port_id"), portId + QLatin1Char('\n')},
        {QStringLiteral("port_type"), QStringLiteral("NPort (fabric via point-to-point)\n")},
        {QStringLiteral("port_state"), QStringLiteral("Online\n")},
        {QStringLiteral("supported_classes"), QStringLiteral("Class 3\n")},
        {QStringLiteral("supported_fc4s"), fc4Text(true)},
        {QStringLiteral("active_fc4s"), fc4Text(false)},
        {QStringLiteral("maxframe_size"), QStringLiteral("2048 bytes\n")},
        {QStringLiteral("tgtid_bind_type"), QStringLiteral("wwpn (World Wide Port Name)\n")},
        {QStringLiteral("dev_loss_tmo"), QStringLiteral("30\n")},
    };
}

// Gives consecutive values in the order of the names, so that no two counters are equal and a
// mix-up shows. With base 0x10, seconds_since_last_reset is 0x10, tx_frames 0x11 and the last of
// the 19 names 0x22.
Attributes statistics(std::uint64_t base)
{
    const char* names[] = {"seconds_since_last_reset", "tx_frames", "tx_words", "rx_frames", "rx_words",
                           "lip_count", "nos_count", "error_frames", "dumped_frames", "link_failure_count",
                           "loss_of_sync_count", "loss_of_signal_count", "prim_seq_protocol_err_count",
                           "invalid_tx_word_count", "invalid_crc_count", "fcp_input_requests",
                           "fcp_output_requests", "fcp_input_megabytes", "fcp_output_megabytes"};
    Attributes files;
    std::uint64_t value = base;
    for (const char* name : names)
        files.insert(QLatin1String(name), QStringLiteral("0x%1\n").arg(value++, 0, 16));
    return files;
}

// Prints 32 bytes as 0x00 or 0x01, each followed by a space. Byte 2 is always set and byte 7 only
// with withCt, which is how the supported and active lists of one port come to differ.
QString fc4Text(bool withCt)
{
    QString text;
    for (int i = 0; i < 32; ++i) {
        const int byte = (i == 2 || (withCt && i == 7)) ? 1 : 0;
        text += QStringLiteral("0x%1 ").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text + QLatin1Char('\n');
}

// Reads a 4-byte count and then entries of a 2-byte tag, a 2-byte length and the value. For 01 00
// 00 00 05 00 02 00 AA BB the result is one entry with tag 5 and two bytes. Malformed input gives
// nullopt, not a partial list.
std::optional<std::vector<ListEntry>> decodeList(const std::vector<std::uint8_t>& bytes)
{
    // Has no bounds check of its own; the size tests before the calls below keep it inside the
    // buffer.
    auto le = [&](std::size_t at, int size) {
        std::uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
        return value;
    };
    if (bytes.size() < 4)
        return std::nullopt;
    const std::uint64_t count = le(0, 4);
    std::vector<ListEntry> entries;
    std::size_t at = 4;
    // A count larger than the data holds ends at the first incomplete entry, so memory grows with
    // the bytes present and not with the count.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 4 > bytes.size())
            return std::nullopt;
        const auto tag = static_cast<std::uint16_t>(le(at, 2));
        const auto length = static_cast<std::size_t>(le(at + 2, 2));
        if (at + 4 + length > bytes.size())
            return std::nullopt;
        // The value is copied, so the entries remain valid after the input buffer is gone.
        entries.push_back({tag, QByteArray(reinterpret_cast<const char*>(bytes.data() + at + 4),
                                           static_cast<qsizetype>(length))});
        at += 4 + length;
    }
    // Bytes left over behind the last entry count as an error, so a count that is too small is
    // noticed too.
    if (at != bytes.size())
        return std::nullopt;
    return entries;
}

// Returns the first match when a tag occurs more than once. The pointer leads into the vector and
// is valid while that is neither changed nor destroyed.
const ListEntry* findEntry(const std::vector<ListEntry>& entries, std::uint16_t tag)
{
    for (const ListEntry& entry : entries) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

// Starts at the last byte, the most significant one: 34 12 gives 0x1234. An empty value is 0, and
// beyond 8 bytes the upper ones are shifted out. The cast keeps a char of 0x80 or more from being
// sign-extended.
std::uint64_t leValue(const QByteArray& value)
{
    std::uint64_t result = 0;
    for (qsizetype i = value.size() - 1; i >= 0; --i)
        result = (result << 8) | static_cast<std::uint8_t>(value[i]);
    return result;
}

// Includes the terminating zero in the length, so text("ab") has 3 bytes.
QByteArray text(const char* s)
{
    return QByteArray(s, static_cast<qsizetype>(qstrlen(s) + 1));
}

// Stores the most significant byte first: 0x21000024ff3dd4e2 puts 0x21 in byte 0, with a shift of
// 56, and 0xe2 in byte 7, with a shift of 0.
WWN wwnOf(std::uint64_t value)
{
    WWN wwn{};
    for (int i = 0; i < 8; ++i)
        wwn.wwn[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    return wwn;
}

}  // namespace linuxtest
