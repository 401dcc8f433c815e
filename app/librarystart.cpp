#include "app/librarystart.h"

#include "kavoapi.h"

#include <atomic>

namespace {

std::atomic<int> g_startsRunning{0};

}  // namespace

CLibraryStart::CLibraryStart(std::function<void()> onStarted)
    : m_onStarted(std::move(onStarted)),
      m_gui(platform::GuiCallQueue::create()),
      m_waker(std::make_unique<platform::GuiCallWaker>(m_gui))
{
}

CLibraryStart::~CLibraryStart()
{
    Abandon();
}

void CLibraryStart::Begin()
{
    if (m_bBegun)
        return;
    m_bBegun = true;
    ++g_startsRunning;
    // The body keeps its own references: an abandoned start may outlive this object.
    m_thread = platform::Thread::createSuspended([gui = m_gui, onStarted = m_onStarted] {
        Kavo_InitLib();
        --g_startsRunning;
        // Refused once abandoned: the handler never lands on a window that is gone.
        gui->Call(onStarted);
    });
    if (!m_thread) {
        --g_startsRunning;
        Kavo_InitLib();
        m_onStarted();
        return;
    }
    m_thread->resume();
}

void CLibraryStart::Abandon()
{
    m_gui->Shutdown();
}

bool CLibraryStart::AnyRunning()
{
    return g_startsRunning.load() > 0;
}
