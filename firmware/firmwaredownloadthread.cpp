#include "firmware/firmwaredownloadthread.h"

#include "kavoapi.h"
#include "model/adapterimageupdater.h"
#include "model/element.h"
#include "platform/guicallqueue.h"

#include <QFile>

// What the thread body and the job share: the body holds it for as long as it runs.
struct CFirmwareDownloadThread::Shared
{
    WWN portWwn{};
    QByteArray path;
    std::atomic<std::int32_t> status{kRunning};
    std::atomic<bool> finished{false};
    std::shared_ptr<platform::GuiCallQueue> gui = platform::GuiCallQueue::create();
    // Used on the GUI thread only; null once the job is released.
    CAdapterElement* adapter = nullptr;
};

CFirmwareDownloadThread::CFirmwareDownloadThread(CAdapterElement* adapter, WWN portWwn, const QString& path)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->portWwn = portWwn;
    m_shared->path = QFile::encodeName(path);
    m_shared->adapter = adapter;
    m_waker = std::make_unique<platform::GuiCallWaker>(m_shared->gui);
}

CFirmwareDownloadThread::~CFirmwareDownloadThread()
{
    m_shared->adapter = nullptr;
    // Refuses the body's end call from now on, and releases it if it is waiting.
    m_waker.reset();
    Stop();
}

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
        adapter->m_nAttention = 0;
        if (adapter->m_pImageUpdater)
            adapter->m_pImageUpdater->UpdateAdapterImage(adapter);
    });
}

std::int32_t CFirmwareDownloadThread::Status() const
{
    return m_shared->status;
}

bool CFirmwareDownloadThread::HasFinished() const
{
    return m_shared->finished;
}

const QByteArray& CFirmwareDownloadThread::Path() const
{
    return m_shared->path;
}

WWN CFirmwareDownloadThread::PortWwn() const
{
    return m_shared->portWwn;
}
