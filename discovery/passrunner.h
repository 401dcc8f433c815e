// Discovery passes run to their end by a program without a window (velmora-cli, the benchmark):
// the same controller and threads the window uses, with a local event loop that waits for each
// pass while the GUI calls of the discovery threads run. A pass ends as soon as its data is
// complete, without the window's pause for rebuilding its pages.
#pragma once

#include "discovery/discoverycontroller.h"

#include <QEventLoop>

#include <functional>

class CDiscoveryPassRunner
{
public:
    // How long Finish waits for threads still inside a pass once the library has been closed.
    static constexpr int kThreadEndWaitMs = 5000;

    explicit CDiscoveryPassRunner(CElementTree* tree);
    ~CDiscoveryPassRunner();
    CDiscoveryPassRunner(const CDiscoveryPassRunner&) = delete;
    CDiscoveryPassRunner& operator=(const CDiscoveryPassRunner&) = delete;

    // Starts the discovery threads; false when they cannot be started.
    bool Start();
    // Runs one pass and returns once it has ended. `atEnd` runs on this thread at the very moment
    // the pass ends, before the event loop returns.
    void RunPass(const std::function<void()>& atEnd = {});
    // Stops the threads, closes the management library (which releases a call still waiting in
    // it) and waits for the threads to end. Runs once; the destructor runs it if nobody did.
    void Finish();

    CDiscoveryContext& Context() { return m_controller.Context(); }

private:
    CDiscoveryController m_controller;
    QEventLoop m_passEnded;
    std::function<void()> m_atEnd;
    bool m_finished = false;
};
