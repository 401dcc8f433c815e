// Starts, requests and stops the discovery passes of one element tree: the master thread and
// the tree-builder thread live as long as their owner (the main window, or velmora-cli).
// Lives on the GUI thread.
#pragma once

#include "discovery/discoverycontext.h"
#include "discovery/workerthread.h"

#include <functional>
#include <memory>

class CDiscoveryController
{
public:
    // How long StopDiscoveryThreads waits for each thread.
    static constexpr int kStopWaitMs = 1000;

    explicit CDiscoveryController(CElementTree* tree);
    ~CDiscoveryController();
    CDiscoveryController(const CDiscoveryController&) = delete;
    CDiscoveryController& operator=(const CDiscoveryController&) = delete;

    // Runs on the GUI thread at the end of every pass.
    void SetReselectHandler(std::function<void()> handler);

    bool StartDiscoveryThreads();
    // Requests a pass; requests made while one runs yield exactly one more.
    bool Rediscover();
    // Refuses the threads' further GUI calls (releasing one that waits), asks both threads to
    // stop and waits for each at most kStopWaitMs.
    void StopDiscoveryThreads();
    // After a stop: waits for threads still inside a pass (they end once the library returns).
    bool WaitForThreadsToEnd(int timeoutMs);

    CDiscoveryContext& Context() { return *m_context; }
    bool IsDiscovering() const { return m_context->m_bDiscovering; }

private:
    bool StartThread(std::unique_ptr<CWorkerThread>& worker, void (*proc)(CDiscoveryContext*));
    void StopThread(std::unique_ptr<CWorkerThread>& worker, std::atomic<bool>& stopFlag);

    std::shared_ptr<platform::GuiCallQueue> m_gui;
    std::unique_ptr<platform::GuiCallWaker> m_waker;
    std::shared_ptr<CDiscoveryContext> m_context;
    std::unique_ptr<CWorkerThread> m_pDiscoveryThread;
    std::unique_ptr<CWorkerThread> m_pTreeBuilderThread;
    std::vector<platform::ThreadHandle> m_stoppedThreads;
};
