// The FC transport's bsg messages, laid out as the kernel's UAPI header scsi/scsi_bsg_fc.h lays
// them out (Debian ships no copy of it): the request that SG_IO carries in sg_io_v4.request and the
// reply the kernel writes to sg_io_v4.response. Only the CT pass-through members are named; the
// union keeps the size its largest kernel members give it, so the kernel reads all it expects.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavo::linux_fc {

// Message codes: the class mask (0x8... fc_host, 0x4... rport) ORed with the message.
inline constexpr std::uint32_t kFcBsgHostCt = 0x80000004;   // FC_BSG_HST_CT, on bsg/fc_hostN
inline constexpr std::uint32_t kFcBsgRportCt = 0x40000002;  // FC_BSG_RPT_CT, on bsg/rport-H:C-N

// fc_bsg_ctels_reply.status
enum class CtElsStatus : std::uint32_t {
    Ok = 0,
    Reject = 1,  // an ELS LS_RJT or a CT reject: the reject CT_IU may be in the payload too
    PortReject = 2,    // P_RJT
    FabricReject = 3,  // F_RJT
    PortBusy = 4,      // P_BSY
    FabricBusy = 6,    // F_BSY
};

struct FcBsgHostCt
{
    std::uint8_t reserved;
    std::uint8_t portId[3];  // the destination's address, bits 23..16 first
    // The CT_IU's first three words, as numbers: revision and IN_ID; GS type, subtype, options;
    // command code and maximum size. Drivers read them instead of parsing the payload.
    std::uint32_t preambleWord0;
    std::uint32_t preambleWord1;
    std::uint32_t preambleWord2;
};

struct FcBsgRportCt
{
    std::uint32_t preambleWord0;
    std::uint32_t preambleWord1;
    std::uint32_t preambleWord2;
};

// fc_bsg_host_vendor: named only because its 64-bit vendor id sets the union's alignment.
struct FcBsgHostVendor
{
    std::uint64_t vendorId;
};

union FcBsgRequestData {
    FcBsgHostCt hostCt;
    FcBsgRportCt rportCt;
    FcBsgHostVendor hostVendor;
};

struct [[gnu::packed]] FcBsgRequest
{
    std::uint32_t msgcode;
    FcBsgRequestData data;
};

struct FcBsgRejectData
{
    std::uint8_t action;  // the fragment id for a CT reject
    std::uint8_t reasonCode;
    std::uint8_t reasonExplanation;
    std::uint8_t vendorUnique;
};

struct FcBsgCtElsReply
{
    std::uint32_t status;  // CtElsStatus
    FcBsgRejectData rejectData;  // valid when status is not Ok
};

struct FcBsgReply
{
    // Negative: an errno, and nothing else of the reply is valid. Otherwise the SCSI-style result
    // (host byte in bits 23..16) and the fields below are valid.
    std::uint32_t result;
    std::uint32_t replyPayloadReceivedLength;
    FcBsgCtElsReply ctels;  // the union's only sized member (the vendor reply is a bare array)
};

// The kernel's layout: a packed 4-byte message code then a 16-byte union (8-byte aligned inside).
static_assert(sizeof(FcBsgHostCt) == 16);
static_assert(offsetof(FcBsgHostCt, portId) == 1);
static_assert(offsetof(FcBsgHostCt, preambleWord0) == 4);
static_assert(offsetof(FcBsgHostCt, preambleWord2) == 12);
static_assert(sizeof(FcBsgRportCt) == 12);
static_assert(sizeof(FcBsgRequestData) == 16 && alignof(FcBsgRequestData) == 8);
static_assert(sizeof(FcBsgRequest) == 20);
static_assert(offsetof(FcBsgRequest, data) == 4);
static_assert(sizeof(FcBsgCtElsReply) == 8);
static_assert(offsetof(FcBsgCtElsReply, rejectData) == 4);
static_assert(sizeof(FcBsgReply) == 16);
static_assert(offsetof(FcBsgReply, replyPayloadReceivedLength) == 4);
static_assert(offsetof(FcBsgReply, ctels) == 8);

}  // namespace kavo::linux_fc
