// The adapter element's three attribute sets filled from a list: the same bytes as an HBA list,
// a port list and a statistics list, each into the element as the reads store them, then the
// sets copied to a second element as discovery does.
#include "model/adapterimageupdater.h"
#include "model/element.h"

namespace {

struct CountingUpdater : CAdapterImageUpdater
{
    int updates = 0;
    void UpdateAdapterImage(CAdapterElement*) override { ++updates; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> buffer(data, size);
    CountingUpdater updater;
    CAdapterElement adapter(nullptr);
    adapter.m_pImageUpdater = &updater;
    (void)adapter.StoreHbaAttributes(buffer);
    (void)adapter.StorePortAttributes(buffer);
    (void)adapter.StorePortStatistics(buffer);
    CAdapterElement copy(nullptr);
    copy.CopyAttributeSetsFrom(adapter);
    return 0;
}
