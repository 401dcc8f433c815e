// One adapter: identity, HBA and port attributes, counters and target mappings.
#include "loaderparts.h"

namespace kavo::loader {

namespace {

constexpr qsizetype kAttributeTextBytes = 127;
constexpr qsizetype kNameTextBytes = 255;
constexpr std::uint32_t kAnyNumber = std::numeric_limits<std::uint32_t>::max();

// Ties a JSON key to the member it fills, through a pointer to member. Both adapterKeys and
// readAttributes walk the table below, so a new text attribute needs only a row there besides its
// AdapterSpec member.
struct TextAttribute
{
    const char* key;
    QString AdapterSpec::*member;
    qsizetype maxBytes;
};

constexpr TextAttribute kTextAttributes[] = {
    {"serialNumber", &AdapterSpec::serialNumber, kAttributeTextBytes},
    {"model", &AdapterSpec::model, kAttributeTextBytes},
    {"description", &AdapterSpec::description, kAttributeTextBytes},
    {"nodeSymbolicName", &AdapterSpec::nodeSymbolicName, kAttributeTextBytes},
    {"hardwareVersion", &AdapterSpec::hardwareVersion, kAttributeTextBytes},
    {"optionRomVersion", &AdapterSpec::optionRomVersion, kAttributeTextBytes},
    {"firmwareVersion", &AdapterSpec::firmwareVersion, kAttributeTextBytes},
    {"attr202", &AdapterSpec::attr202, kAttributeTextBytes},
    {"driverName", &AdapterSpec::driverName, kAttributeTextBytes},
    {"driverVersion", &AdapterSpec::driverVersion, kAttributeTextBytes},
    {"operationalFwName", &AdapterSpec::operationalFwName, kAttributeTextBytes},
    {"sli1FwName", &AdapterSpec::sli1FwName, kAttributeTextBytes},
    {"sli2FwName", &AdapterSpec::sli2FwName, kAttributeTextBytes},
    {"portSymbolicName", &AdapterSpec::portSymbolicName, kNameTextBytes},
    {"osDeviceName", &AdapterSpec::osDeviceName, kNameTextBytes},
    {"pciAddress", &AdapterSpec::pciAddress, kAttributeTextBytes},
};

// The numeric counterpart of TextAttribute. max is the upper limit passed to readUInt32 with a
// lower limit of 0; fcId stops at 0xFFFFFF because a Fibre Channel address has 24 bits.
struct NumberAttribute
{
    const char* key;
    std::uint32_t AdapterSpec::*member;
    std::uint32_t max;
};

constexpr NumberAttribute kNumberAttributes[] = {
    {"attr20B", &AdapterSpec::attr20B, kAnyNumber},
    {"numberOfPorts", &AdapterSpec::numberOfPorts, kAnyNumber},
    {"deviceId", &AdapterSpec::deviceId, kAnyNumber},
    {"fcId", &AdapterSpec::fcId, 0xFFFFFF},
    {"portType", &AdapterSpec::portType, kAnyNumber},
    {"portState", &AdapterSpec::portState, kAnyNumber},
    {"supportedCos", &AdapterSpec::supportedCos, kAnyNumber},
    {"supportedSpeed", &AdapterSpec::supportedSpeed, kAnyNumber},
    {"speed", &AdapterSpec::speed, kAnyNumber},
    {"maxFrameSize", &AdapterSpec::maxFrameSize, kAnyNumber},
};

// Keys read by code of their own rather than through a table row. Reading a further key of this
// sort takes both an entry here and a call in readIdentity, readAttributes or readAdapter.
constexpr const char* kOtherAdapterKeys[] = {
    "portWwn", "nodeWwn", "fabricWwn", "typeCode", "ieeeAddress", "bootBios", "discoveredPorts",
    "fc4Types", "otherFc4Types", "statistics", "fpin", "mappings",
};

const std::vector<const char*>& adapterKeys()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and the tables are joined once, not for each adapter.
    static const std::vector<const char*> keys = [] {
        std::vector<const char*> all(std::begin(kOtherAdapterKeys), std::end(kOtherAdapterKeys));
        for (const TextAttribute& attribute : kTextAttributes)
            all.push_back(attribute.key);
        for (const NumberAttribute& attribute : kNumberAttributes)
            all.push_back(attribute.key);
        return all;
    }();
    return keys;
}

// The FC-GS bitmap: type T is bit T mod 32 of the big-endian 32-bit word T / 32.
std::array<std::uint8_t, 32> readFc4Types(const JsonField& field)
{
    std::array<std::uint8_t, 32> bitmap{};
    for (const JsonField& element : arrayElements(field)) {
        // The range 0 to 255 is what keeps byteIndex within the 32 bytes of the bitmap.
        const auto type = static_cast<unsigned>(readUnsigned(element, 0, 255));
        // The 3 minus part turns the byte order round within a word, as the lowest types sit in
        // its last byte. Type 8 lies in word 0, so its byte is 0 + 3 - 1 = 2 with mask 0x01; type
        // 40 lies in word 1, so its byte is 4 + 3 - 1 = 6 with the same mask.
        const std::size_t byteIndex = (type / 32) * 4 + 3 - (type % 32) / 8;
        const auto mask = static_cast<std::uint8_t>(1u << (type % 8));
        if ((bitmap[byteIndex] & mask) != 0)
            fail(element.place, QStringLiteral("duplicate FC-4 type %1").arg(type));
        bitmap[byteIndex] |= mask;
    }
    return bitmap;
}

// Port WWNs are unique across adapters and targets together, since both are looked up by them.
// Only adapters and targets already in references are compared, so the targets have to be there
// before the first adapter is read. The place is recorded last, which lets a later duplicate name
// this adapter in its message.
void claimPortWwn(const JsonField& field, const WwnBytes& wwn, const QString& adapterPlace, SanReferences& references)
{
    if (const auto it = references.adapterPlaces.find(wwn); it != references.adapterPlaces.end())
        fail(field.place, QStringLiteral("duplicate port WWN %1: also %2").arg(wwnText(wwn), it->second));
    if (references.findTarget(wwn) != nullptr)
        fail(field.place, QStringLiteral("duplicate port WWN %1: also a target's port WWN").arg(wwnText(wwn)));
    references.adapterPlaces.emplace(wwn, adapterPlace);
}

// Reads what identifies the adapter and checks it against what references has gathered so far.
// Only the port WWN has to be unique; node and fabric WWNs may repeat, and adapters on one fabric
// share the latter.
void readIdentity(const JsonObjectReader& object, SanReferences& references, AdapterSpec& adapter)
{
    const JsonField portWwn = object.required("portWwn");
    adapter.portWwn = readPortWwn(portWwn);
    claimPortWwn(portWwn, adapter.portWwn, object.place(), references);
    adapter.nodeWwn = readWwn(object.required("nodeWwn"));
    // An explicit null means the same as leaving the key out: fabricWwn stays empty and the
    // adapter is on no fabric.
    if (const auto fabricWwn = object.optional("fabricWwn"); fabricWwn && !fabricWwn->value.isNull())
        adapter.fabricWwn = readWwn(*fabricWwn);
    const JsonField typeCode = object.required("typeCode");
    adapter.typeCode = readUInt32(typeCode);
    // The type must be a key of adapterTypes, so that table has to be filled before any adapter is
    // read.
    if (!references.adapterTypes.contains(adapter.typeCode))
        fail(typeCode.place,
             QStringLiteral("unknown adapter type %1: not a key of adapterTypes").arg(adapter.typeCode));
}

// Each key here is optional. An absent one leaves the member as AdapterSpec initialises it, so the
// defaults live in that type and not in this function.
void readAttributes(const JsonObjectReader& object, AdapterSpec& adapter)
{
    for (const TextAttribute& attribute : kTextAttributes) {
        if (const auto field = object.optional(attribute.key))
            adapter.*attribute.member = readText(*field, attribute.maxBytes);
    }
    for (const NumberAttribute& attribute : kNumberAttributes) {
        if (const auto field = object.optional(attribute.key))
            adapter.*attribute.member = readUInt32(*field, 0, attribute.max);
    }
    if (const auto field = object.optional("ieeeAddress"))
        adapter.ieeeAddress = readIeeeAddress(*field);
    if (const auto field = object.optional("bootBios"))
        adapter.bootBios = readBool(*field);
    if (const auto field = object.optional("discoveredPorts"))
        adapter.discoveredPorts = readUInt32(*field);
    if (const auto field = object.optional("fc4Types"))
        adapter.fc4Types = readFc4Types(*field);
    if (const auto field = object.optional("otherFc4Types"))
        adapter.otherFc4Types = readFc4Types(*field);
}

}  // namespace

// Identity goes first, so a duplicate WWN or an unknown type is reported before any problem in the
// optional parts. The adapter's port WWN is already claimed in references if a later part fails.
AdapterSpec readAdapter(const JsonField& field, SanReferences& references)
{
    const JsonObjectReader object(field, adapterKeys());
    AdapterSpec adapter;
    readIdentity(object, references, adapter);
    readAttributes(object, adapter);
    const auto statistics = object.optional("statistics");
    // The counters are set either way: an adapter without a statistics key gets defaultStatistics
    // rather than an empty value. Both go through SharedValues::counters.
    adapter.statistics = SharedValues::counters(statistics ? readStatistics(*statistics) : defaultStatistics());
    if (const auto fpin = object.optional("fpin"))
        adapter.fpin = readFpin(*fpin, FpinKeys::WithSignals);
    if (const auto mappings = object.optional("mappings"))
        adapter.mappings = readMappings(*mappings, references);
    return adapter;
}

}  // namespace kavo::loader
