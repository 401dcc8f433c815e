#include "discovery/passrunner.h"

#include "kavoapi.h"

CDiscoveryPassRunner::CDiscoveryPassRunner(CElementTree* tree)
    : m_controller(tree)
{
    // No pages to rebuild: the pass ends as soon as its data is complete.
    m_controller.Context().m_nPassEndPauseMs = 0;
    m_controller.SetReselectHandler([this] {
        if (m_atEnd)
            m_atEnd();
        m_passEnded.quit();
    });
}

CDiscoveryPassRunner::~CDiscoveryPassRunner()
{
    Finish();
}

bool CDiscoveryPassRunner::Start()
{
    return m_controller.StartDiscoveryThreads();
}

void CDiscoveryPassRunner::RunPass(const std::function<void()>& atEnd)
{
    m_atEnd = atEnd;
    m_controller.Rediscover();
    m_passEnded.exec();
    m_atEnd = nullptr;
}

void CDiscoveryPassRunner::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_controller.StopDiscoveryThreads();
    Kavo_ExitLib();
    m_controller.WaitForThreadsToEnd(kThreadEndWaitMs);
}
