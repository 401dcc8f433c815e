// A firmware download to one adapter, on a worker thread of its own: the library call blocks for
// the whole download. The adapter element owns the job; the Firmware page starts it and polls its
// status. When the library returns, the job clears the adapter's attention and updates its image
// on the GUI thread. A job released before that (its element going) leaves the adapter alone.
#pragma once

#include "discovery/workerthread.h"
#include "kavotypes.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class CAdapterElement;
namespace platform {
class GuiCallQueue;
class GuiCallWaker;
}

class CFirmwareDownloadThread : public CWorkerThread
{
public:
    // m_nStatus while the library has not returned.
    static constexpr std::int32_t kRunning = INT32_MIN;

    // Made on the GUI thread, for the adapter's port WWN and the image path.
    CFirmwareDownloadThread(CAdapterElement* adapter, WWN portWwn, const QString& path);
    // Releases the adapter (a late end changes nothing), then stops the thread; the thread may
    // outlive the job while the library still writes the image.
    ~CFirmwareDownloadThread() override;

    // Creates the suspended thread; false when it cannot be created (the job then counts as
    // finished, with kDownloadNotStarted).
    bool Start();

    // The library's result once finished; kRunning before. Any thread.
    std::int32_t Status() const;
    // True once the library has returned (or the thread could not be made), whatever its result:
    // a negative result is not taken for a download still running.
    bool HasFinished() const;

    const QByteArray& Path() const;
    WWN PortWwn() const;

    // Status of a job whose thread could not be created.
    static constexpr std::int32_t kDownloadNotStarted = -1;

private:
    struct Shared;

    static void Body(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<platform::GuiCallWaker> m_waker;  // lets the job's end reach the GUI thread
};
