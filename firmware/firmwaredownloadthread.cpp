#include "firmware/firmwaredownloadthread.h"
#include "firmware/firmwaredownloadshared.h"

#include "platform/guicallqueue.h"

#include <QFile>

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
