// CT requests through the FC transport's bsg nodes: SG_IO with an sg_io_v4 carrying an
// fc_bsg_request, either FC_BSG_HST_CT on bsg/fc_hostN to the well-known address, or
// FC_BSG_RPT_CT on bsg/rport-H:C-N of the remote port the driver logged in to at that address.
//
// What the drivers' sources show:
//   qla2xxx  host route only (the rport route: EINVAL); picks the server by the GS type in bits
//            31..24 of preamble word 1 (FCh, FAh; others EINVAL).
//   lpfc     rport route only (the host route: EINVAL); it gives the transport an rport for each
//            fabric service it logged in to, role "Directory Server" at FFFFFC. Its EACCES is a
//            failed exchange, not a permission.
//   libfc (fcoe, bnx2fc, qedf)  both; the host route reaches FFFFFC, other addresses only where
//            libfc has a session. A CT reject comes back as status REJECT with the reject CT_IU.
//   bfa, ibmvfc  both.   fnic (current): no bsg nodes.
//   zfcp     reads the GS type where the host request has preamble word 0, so its host route
//            refuses; it likely has no rport at a well-known address (unverified).
// So the route is chosen per host and address by what the driver answers, and remembered. The
// kernel waits at least 7 s (BLK_MIN_SG_TIMEOUT) whatever timeout is asked for.
#pragma once

#include "fabric/cttransport.h"
#include "sysfsio.h"
#include "sysfslayout.h"

#include <QString>

#include <linux/bsg.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kavo::linux_fc {

// One SG_IO on a bsg node: open, ioctl, close. The tests put a fake in its place.
class BsgNodeIo
{
public:
    struct Result
    {
        enum class Stage {
            Done,         // the ioctl returned 0
            OpenFailed,   // error holds the open's errno
            IoctlFailed,  // error holds the ioctl's errno
        };
        Stage stage = Stage::Done;
        int error = 0;
    };

    virtual ~BsgNodeIo() = default;
    virtual Result sgIo(const QString& nodePath, sg_io_v4& header) = 0;
};

// The real nodes.
std::shared_ptr<BsgNodeIo> makeSystemBsgNodeIo();

class BsgCtTransport : public fabric::CtTransport
{
public:
    enum class Route {
        Host,        // FC_BSG_HST_CT on bsg/fc_hostN
        RemotePort,  // FC_BSG_RPT_CT on bsg/rport-H:C-N
    };

    // deviceDir: where the bsg/ directory is, normally /dev. nodes null: the real nodes.
    BsgCtTransport(std::shared_ptr<const SysfsIo> sysfs, SysfsLayout layout, QString deviceDir,
                   std::shared_ptr<BsgNodeIo> nodes = {});

    fabric::CtExchange exchange(const fabric::LocalPortId& port, std::uint32_t wellKnownAddress,
                                std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                                std::chrono::milliseconds timeout) override;

    // The route that last worked for the host and address, if one did.
    std::optional<Route> rememberedRoute(std::uint32_t hostNumber, std::uint32_t address) const;

private:
    using Key = std::pair<std::uint32_t, std::uint32_t>;  // host number, address
    struct Memory
    {
        Route route = Route::Host;
        QString remotePort;  // the rport that answered, for the rport route
    };
    struct Attempt
    {
        bool refused = false;  // the driver takes no such request here: try the other route
        bool completed = false;  // the driver carried the exchange out, whatever the fabric said
        fabric::CtExchange exchange;
        QString remotePort;

        static Attempt refusal() { return {true, false, {fabric::CtExchange::Outcome::NotOffered, 0}, {}}; }
        static Attempt failure(fabric::CtExchange::Outcome outcome) { return {false, false, {outcome, 0}, {}}; }
        static Attempt completion(const fabric::CtExchange& exchange) { return {false, true, exchange, {}}; }
    };

    Attempt send(Route route, const fabric::LocalPortId& port, std::uint32_t address,
                 const std::optional<Memory>& memory, std::span<const std::uint8_t> request,
                 std::span<std::uint8_t> response, std::chrono::milliseconds timeout);
    Attempt sendOnNode(const QString& node, std::uint32_t msgcode, std::uint32_t address,
                       std::span<const std::uint8_t> request, std::span<std::uint8_t> response,
                       std::chrono::milliseconds timeout);
    // The host's remote port at the address: the remembered one while sysfs still gives it that
    // address and is online, else the first online one found (else
    // one that is not).
    std::optional<QString> remotePortAt(std::uint32_t hostNumber, std::uint32_t address,
                                        const std::optional<Memory>& memory) const;
    bool remotePortHasAddress(const QString& name, std::uint32_t address) const;
    bool remotePortOnline(const QString& name) const;

    std::optional<Memory> recall(const Key& key) const;
    void remember(const Key& key, Route route, const QString& remotePort);
    void forget(const Key& key);

    const std::shared_ptr<const SysfsIo> m_sysfs;
    const SysfsLayout m_layout;
    const QString m_deviceDir;
    const std::shared_ptr<BsgNodeIo> m_nodes;

    mutable std::mutex m_mutex;  // guards m_memory only; never held across a request
    std::map<Key, Memory> m_memory;
};

}  // namespace kavo::linux_fc
