// Starts the management library on a thread of its own: reading a big SAN takes seconds, which
// the window spends answering the user instead. Once the library is up, a handler runs on the
// GUI thread with Kavo_InitLib's status, unless the start was abandoned first (the window closed).
#pragma once

#include "kavoapi.h"

#include "platform/guicallqueue.h"
#include "platform/thread.h"

#include <QString>

#include <functional>
#include <memory>

class CLibraryStart
{
public:
    // Made on the GUI thread, where onStarted will run.
    explicit CLibraryStart(std::function<void(KAVO_STATUS)> onStarted);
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
    std::function<void(KAVO_STATUS)> m_onStarted;
    std::shared_ptr<platform::GuiCallQueue> m_gui;
    std::unique_ptr<platform::GuiCallWaker> m_waker;
    platform::ThreadHandle m_thread;
    bool m_bBegun = false;
};

// What the status bar says of a library start that answered `status`: the library's own reason
// where it gives one, else the status's text.
QString LibraryStartProblem(KAVO_STATUS status);
