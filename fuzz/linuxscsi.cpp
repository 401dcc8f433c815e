// The Linux backend's SCSI commands: INQUIRY, READ CAPACITY (10, then 16) and REPORT LUNS sent
// through a transport that answers with the input's bytes, on a small synthetic sysfs tree made
// once. Each answer claims any outcome and any data and sense lengths, as a misbehaving driver
// might. The library's answer must be exactly what the device said, cut to the caller's room:
// nothing read or copied past a buffer, the sense only with CHECK CONDITION, a short answer a
// bad-data status, never a plausible wrong value.
#include "common/scsilayout.h"
#include "fuzzcheck.h"
#include "inputreader.h"
#include "linux/linuxbackend.h"
#include "linux/scsicommands.h"
#include "tst_linux_sysfstree.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace kavo::linux_fc;
using namespace linuxtest;

namespace {

constexpr std::uint64_t kAdapter = 0x21000024ff3dd4e2;
constexpr std::uint64_t kArray = 0x500601603ee0a1b2;  // LUNs 0 (sg), 1 (bsg only), 300 (sg)
constexpr std::size_t kSenseBytes = 252;               // the backend's own sense buffer
constexpr std::uint8_t kUntouched = 0xEE;

// One answer of the device: the outcome, the lengths the driver claims, the bytes that came.
struct Answer
{
    ScsiResult::Outcome outcome = ScsiResult::Outcome::TransportError;
    std::size_t dataClaim = 0;
    std::size_t senseClaim = 0;
    std::vector<std::uint8_t> payload;
};

Answer ReadAnswer(InputReader& in)
{
    Answer answer;
    answer.outcome = static_cast<ScsiResult::Outcome>(in.Number(1) % 7);
    answer.dataClaim = in.Number(4);
    answer.senseClaim = in.Number(1);
    answer.payload = in.Bytes(in.Number(2));
    return answer;
}

struct Sent
{
    std::vector<std::uint8_t> cdb;
    std::size_t room = 0;
    DeviceNode node;
    std::vector<std::uint8_t> data;  // what the backend got, as far as the claim it will believe
};

// Answers the commands in turn from the input; a command past the input meets a transport error.
class InputTransport : public ScsiTransport
{
public:
    InputReader* input = nullptr;
    std::vector<Answer> answers;
    std::vector<Sent> sent;

    ScsiResult execute(const DeviceNode& node, std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                       std::span<std::uint8_t> sense) override
    {
        const Answer answer = input->AtEnd() ? Answer{} : ReadAnswer(*input);
        answers.push_back(answer);
        // The driver writes no more than the buffers hold; it may claim anything.
        std::copy_n(answer.payload.begin(), std::min(answer.payload.size(), dataIn.size()), dataIn.begin());
        std::copy_n(answer.payload.begin(), std::min(answer.payload.size(), sense.size()), sense.begin());
        Sent record{{cdb.begin(), cdb.end()}, dataIn.size(), node, {}};
        const std::size_t believed = std::min(answer.dataClaim, dataIn.size());
        record.data.assign(dataIn.begin(), dataIn.begin() + static_cast<std::ptrdiff_t>(believed));
        sent.push_back(std::move(record));
        return {answer.outcome, answer.dataClaim, answer.senseClaim};
    }
};

QString Hex(std::uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

struct Rig
{
    SysfsTree tree;
    std::shared_ptr<InputTransport> scsi = std::make_shared<InputTransport>();
    std::unique_ptr<LinuxBackend> backend;

    Rig()
    {
        HostSpec host;
        host.host = 3;
        host.fcHost = onlineFabricPort(Hex(kAdapter), Hex(0x20000024ff3dd4e2), Hex(0x100000051e0a1b2c),
                                       QStringLiteral("0x010200"));
        tree.addHost(host);
        const RemotePortRef array = tree.addRemotePort(3, 0, Hex(kArray), QStringLiteral("FCP Target"));
        tree.addLun(array, 0, QStringLiteral("sdb"), QStringLiteral("sg2"));
        tree.addLun(array, 1, QStringLiteral("sdc"), QString());
        tree.addLun(array, 0x412C, QStringLiteral("sdd"), QStringLiteral("sg4"));  // LUN 300, flat
        LinuxBackendConfig config;
        config.sysfsRoot = tree.root();
        config.deviceDir = QStringLiteral("/dev");
        config.hostName = QStringLiteral("fuzzhost");
        config.scsi = scsi;
        backend = std::make_unique<LinuxBackend>(std::move(config));
    }
};

Rig* g_rig = nullptr;

KAVO_STATUS StatusOf(ScsiResult::Outcome outcome)
{
    switch (outcome) {
    case ScsiResult::Outcome::Good: return KAVO_OK;
    case ScsiResult::Outcome::CheckCondition: return KAVO_ERR_ARGUMENT;
    case ScsiResult::Outcome::AccessDenied: return KAVO_ERR_AUTHENTICATION;
    case ScsiResult::Outcome::Timeout: return KAVO_ERR_IO_TIMEOUT;
    default: return KAVO_ERR_LINK_UNAVAILABLE;
    }
}

std::uint64_t Be(std::span<const std::uint8_t> bytes)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

// What the caller should find: the expected bytes at the front, the rest as it was.
void CheckBuffer(const std::vector<std::uint8_t>& buffer, const std::vector<std::uint8_t>& expected, const char* what)
{
    const std::size_t n = std::min(buffer.size(), expected.size());
    Promise(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), expected.begin()), what);
    Promise(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(),
                        [](std::uint8_t b) { return b == kUntouched; }),
            "nothing is written past what the answer holds");
}

// The sense the caller gets: only the last command's, and only with CHECK CONDITION.
std::vector<std::uint8_t> ExpectedSense(const Answer& last)
{
    if (last.outcome != ScsiResult::Outcome::CheckCondition)
        return {};
    std::vector<std::uint8_t> sense(std::min(last.senseClaim, kSenseBytes), 0);
    std::copy_n(last.payload.begin(), std::min(last.payload.size(), sense.size()), sense.begin());
    return sense;
}

struct Expected
{
    KAVO_STATUS status = KAVO_OK;
    std::vector<std::uint8_t> response;
};

Expected ExpectInquiry(const std::vector<Sent>& sent, const std::vector<Answer>& answers)
{
    Promise(sent.size() == 1, "one INQUIRY");
    const KAVO_STATUS status = StatusOf(answers[0].outcome);
    return {status, status == KAVO_OK ? sent[0].data : std::vector<std::uint8_t>{}};
}

Expected ExpectReadCapacity(const std::vector<Sent>& sent, const std::vector<Answer>& answers)
{
    const auto cdb10 = readCapacity10Cdb();
    Promise(sent[0].cdb == std::vector<std::uint8_t>(cdb10.begin(), cdb10.end()) && sent[0].room == 8,
            "READ CAPACITY (10) first, for its 8 bytes");
    if (StatusOf(answers[0].outcome) != KAVO_OK)
        return {StatusOf(answers[0].outcome), {}};
    if (sent[0].data.size() < 8)
        return {KAVO_ERR_BAD_DATA, {}};
    std::uint64_t lastLba = Be(std::span(sent[0].data).subspan(0, 4));
    auto blockLength = static_cast<std::uint32_t>(Be(std::span(sent[0].data).subspan(4, 4)));
    if (lastLba == kReadCapacity10Overflow) {
        const auto cdb16 = readCapacity16Cdb(32);
        Promise(sent.size() == 2 && sent[1].cdb == std::vector<std::uint8_t>(cdb16.begin(), cdb16.end()) &&
                    sent[1].room == 32,
                "a capacity past 32 bits is asked again with READ CAPACITY (16)");
        if (StatusOf(answers[1].outcome) != KAVO_OK)
            return {StatusOf(answers[1].outcome), {}};
        if (sent[1].data.size() < 12)
            return {KAVO_ERR_BAD_DATA, {}};
        lastLba = Be(std::span(sent[1].data).subspan(0, 8));
        blockLength = static_cast<std::uint32_t>(Be(std::span(sent[1].data).subspan(8, 4)));
    } else {
        Promise(sent.size() == 1, "a capacity within 32 bits takes one command");
    }
    const std::uint64_t blocks = lastLba == UINT64_MAX ? lastLba : lastLba + 1;
    return {KAVO_OK, kavo::readCapacityData(blocks, blockLength)};
}

Expected ExpectReportLuns(const std::vector<Sent>& sent, const std::vector<Answer>& answers)
{
    std::vector<std::uint64_t> luns;
    KAVO_STATUS status = KAVO_OK;
    Promise(!sent.empty() && sent.size() <= 2, "one or two REPORT LUNS");
    std::size_t room = 8 + 8 * 256;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto cdb = reportLunsCdb(static_cast<std::uint32_t>(room));
        Promise(sent[i].cdb == std::vector<std::uint8_t>(cdb.begin(), cdb.end()) && sent[i].room == room,
                "REPORT LUNS asks for the room it gives");
        status = StatusOf(answers[i].outcome);
        const std::vector<std::uint8_t>& data = sent[i].data;
        if (status == KAVO_OK && data.size() < 8)
            status = KAVO_ERR_BAD_DATA;
        if (status != KAVO_OK) {
            Promise(i + 1 == sent.size(), "a failed REPORT LUNS is not asked again");
            break;
        }
        const auto listBytes = static_cast<std::size_t>(Be(std::span(data).subspan(0, 4)));
        luns.clear();
        for (std::size_t at = 8; at + 8 <= data.size() && at + 8 <= 8 + listBytes; at += 8) {
            std::uint64_t lun = 0;
            for (std::size_t b = 0; b < 8; ++b)
                lun |= static_cast<std::uint64_t>(data[at + b]) << (8 * b);
            luns.push_back(lun);
        }
        const std::size_t needed = std::min<std::size_t>(listBytes, 8 * 16384) + 8;
        Promise((i == 0 && needed > room) == (i + 1 < sent.size()), "a list longer than the room is asked for once more");
        room = needed;
    }
    if (status == KAVO_ERR_AUTHENTICATION) {
        luns = {kavo::fcpLunFromNumber(0), kavo::fcpLunFromNumber(1), kavo::fcpLunFromNumber(300)};
        status = KAVO_OK;  // the kernel's own list stands in
    }
    if (status != KAVO_OK)
        return {status, {}};
    std::vector<std::uint16_t> numbers;
    for (const std::uint64_t lun : luns)
        if (const auto number = kavo::lunNumberFromFcpLun(lun))
            numbers.push_back(*number);
    return {KAVO_OK, kavo::reportLunsData(numbers)};
}

// The pure parsers on an answer as it stands.
void CheckParsers(std::span<const std::uint8_t> bytes)
{
    Promise(parseReadCapacity10(bytes).has_value() == (bytes.size() >= 8), "READ CAPACITY (10) needs 8 bytes");
    Promise(parseReadCapacity16(bytes).has_value() == (bytes.size() >= 12), "READ CAPACITY (16) needs 12 bytes");
    const auto list = parseReportLuns(bytes);
    Promise(list.has_value() == (bytes.size() >= 8), "REPORT LUNS needs its header");
    if (list)
        Promise(list->luns.size() == std::min<std::size_t>(list->listBytes, bytes.size() - 8) / 8,
                "only the LUNs that arrived whole, no more than the header says");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Rig rig;
    g_rig = &rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckParsers({data, size});
    InputReader in(data, size);
    const auto command = in.Number(1);
    const std::uint16_t lunChoices[] = {0, 1, 300, 7};  // 7: no device for it
    const std::uint16_t lun = lunChoices[(command / 3) % 4];
    const auto room = static_cast<std::size_t>(in.Number(1));
    std::vector<std::uint8_t> sense(static_cast<std::size_t>(in.Number(1)), kUntouched);

    InputTransport& scsi = *g_rig->scsi;
    scsi.input = &in;
    scsi.answers.clear();
    scsi.sent.clear();
    const WWN adapter = linuxtest::wwnOf(kAdapter);
    const WWN target = linuxtest::wwnOf(kArray);
    std::vector<std::uint8_t> response;
    KAVO_STATUS status = KAVO_OK;
    Expected expected;
    switch (command % 3) {
    case 0:
        response.assign(room, kUntouched);
        status = g_rig->backend->scsiInquiry(adapter, adapter, target, kavo::fcpLunFromNumber(lun), response, sense);
        if (!scsi.sent.empty()) {
            const std::size_t allocation = std::clamp<std::size_t>(room, KAVO_INQUIRY_SIZE, 255);
            Promise(scsi.sent[0].cdb == std::vector<std::uint8_t>{0x12, 0, 0, 0, static_cast<std::uint8_t>(allocation), 0} &&
                        scsi.sent[0].room == allocation,
                    "INQUIRY asks for the room it gives");
            expected = ExpectInquiry(scsi.sent, scsi.answers);
        }
        break;
    case 1:
        response.assign(room % 32, kUntouched);
        status = g_rig->backend->scsiReadCapacity(adapter, adapter, target, kavo::fcpLunFromNumber(lun), response, sense);
        if (!scsi.sent.empty())
            expected = ExpectReadCapacity(scsi.sent, scsi.answers);
        break;
    default:
        response.assign(8 * room, kUntouched);
        status = g_rig->backend->scsiReportLuns(adapter, adapter, target, response, sense);
        expected = ExpectReportLuns(scsi.sent, scsi.answers);
        break;
    }
    const bool reachesADevice = command % 3 == 2 || lun != 7;
    Promise(scsi.sent.empty() != reachesADevice, "a command goes to the device only where it has one");
    if (!reachesADevice) {
        Promise(status == KAVO_ERR_ARGUMENT, "a LUN without a device is refused");
        CheckBuffer(response, {}, "nothing answered");
        CheckBuffer(sense, {}, "no sense");
        return 0;
    }
    for (const Sent& sent : scsi.sent) {
        const QString path = sent.node.path;
        Promise(path == (lun == 1 && command % 3 != 2 ? QStringLiteral("/dev/bsg/3:0:0:1")
                         : lun == 300 && command % 3 != 2 ? QStringLiteral("/dev/sg4")
                                                           : QStringLiteral("/dev/sg2")),
                "the command goes to the LUN's own node");
    }
    Promise(status == expected.status, "the status is what the device's answer means");
    CheckBuffer(response, expected.response, "the response is the device's answer, cut to the room");
    CheckBuffer(sense, ExpectedSense(scsi.answers.back()), "the sense is the device's, cut to the room");
    return 0;
}
