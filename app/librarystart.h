// Starts the management library on a thread of its own: reading a big SAN takes seconds, which
// the window spends answering the user instead. Once the library is up, a handler runs on the
// GUI thread, unless the start was abandoned first (the window closed).
#pragma once

#include "platform/guicallqueue.h"
#include "platform/thread.h"

#include <functional>
#include <memory>

class CLibraryStart
{
public:
    // Made on the GUI thread, where onStarted will run.
    explicit CLibraryStart(std::function<void()> onStarted);
    // Abandons the start.
    ~CLibraryStart();
    CLibraryStart(const CLibraryStart&) = delete;
    CLibraryStart& operator=(const CLibraryStart&) = delete;

    // Calls Kavo_InitLib on a new thread; where no thread can be made, here and now, handler
    // included. Once only.
    void Begin();
    // The handler will not run. The library call itself goes on until it returns: a
    // Kavo_ExitLib meanwhile makes it drop what it loaded.
    void Abandon();

    // Whether a start of this process is still inside Kavo_InitLib (abandoned or not).
    static bool AnyRunning();

private:
    std::function<void()> m_onStarted;
    std::shared_ptr<platform::GuiCallQueue> m_gui;
    std::unique_ptr<platform::GuiCallWaker> m_waker;
    platform::ThreadHandle m_thread;
    bool m_bBegun = false;
};
