// The tagged attribute list reader: any bytes, every value form read from every entry. The
// reader promises to stay inside the buffer and to return no more entries than the list states.
#include "model/attributelist.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> buffer(data, size);
    const AttributeList list = ParseAttributeList(buffer);
    if (list.entries.size() > list.count)
        std::abort();
    for (const AttributeEntry& entry : list.entries) {
        if (entry.value.data() < buffer.data() || entry.value.data() + entry.value.size() > buffer.data() + buffer.size())
            std::abort();
        (void)ReadU32(entry.value);
        (void)ReadU64(entry.value);
        (void)ReadWwn(entry.value);
        (void)ReadText(entry.value);
        (void)ReadBytes<8>(entry.value);
        (void)ReadBytes<32>(entry.value);
    }
    return 0;
}
