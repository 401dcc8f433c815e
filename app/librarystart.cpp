#include "app/librarystart.h"

#include "kavoapi.h"
#include "model/valueformatter.h"

#include <QString>

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> g_startsRunning{0};

}  // namespace

CLibraryStart::CLibraryStart(std::function<void(KAVO_STATUS)> onStarted)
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
        // Abandoned before this thread got going (a close right after the start): no start at
        // all, for a Kavo_ExitLib that came first would not stop it.
        if (gui->IsShutDown()) {
            --g_startsRunning;
            return;
        }
        const KAVO_STATUS status = Kavo_InitLib();
        --g_startsRunning;
        // Refused once abandoned: the handler never lands on a window that is gone.
        gui->Call([onStarted, status] { onStarted(status); });
    });
    if (!m_thread) {
        --g_startsRunning;
        m_onStarted(Kavo_InitLib());
        return;
    }
    m_thread->resume();
}

void CLibraryStart::Abandon()
{
    m_gui->Shutdown();
}

QString LibraryStartProblem(KAVO_STATUS status)
{
    char reason[KAVO_SAN_NOTE_SIZE] = {};
    QString text;
    if (Kavo_GetStartProblem(reason, sizeof reason) == KAVO_OK)
        text = QString::fromUtf8(reason, static_cast<qsizetype>(strnlen(reason, sizeof reason)));
    if (text.isEmpty())
        text = CValueFormatter().FormatStatus(status);
    return QStringLiteral("The management library reports: %1").arg(text);
}

bool CLibraryStart::AnyRunning()
{
    return g_startsRunning.load() > 0;
}
