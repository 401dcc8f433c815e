// Starting a download and the thread body, apart from the rest of the job: only what starts a
// download calls the library, so programs and tests that merely hold adapter elements (which own
// their jobs) link without it.
#include "firmware/firmwaredownloadshared.h"
#include "kavoapi.h"
#include "model/element.h"

bool CFirmwareDownloadThread::Start()
{
    std::shared_ptr<Shared> shared = m_shared;
    if (Create([shared] { Body(shared); }))
        return true;
    m_shared->status = kDownloadNotStarted;
    m_shared->finished = true;
    return false;
}

void CFirmwareDownloadThread::Body(const std::shared_ptr<Shared>& shared)
{
    const KAVO_STATUS result = Kavo_DownloadFirmware(shared->portWwn, shared->portWwn, shared->path.constData());
    shared->status = static_cast<std::int32_t>(result);
    shared->finished = true;
    shared->gui->Call([&shared] {
        CAdapterElement* adapter = shared->adapter;
        if (!adapter)
            return;
        adapter->SetAttention(0);
    });
}
