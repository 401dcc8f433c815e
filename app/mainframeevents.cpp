// The main window and the adapters' FC events: the follower changes the tree's adapters, the
// status bar tells what happened.
#include "app/mainframe.h"

#include "app/eventfollower.h"
#include "model/hbatreectrl.h"

void CMainFrame::StartEventFollower()
{
    if (m_eventFollower || !m_pTreeCtrl)
        return;
    m_eventFollower = std::make_unique<CEventFollower>(
        m_pTreeCtrl, [this](const QString& text) { SetMessageText(text); }, [this] { return IsDiscovering(); });
    // What waited during a pass is applied to the tree the pass has built.
    connect(this, &CMainFrame::passEnded, m_eventFollower.get(), &CEventFollower::ApplyPending);
    m_eventFollower->Start();
}

void CMainFrame::DetachEventFollower()
{
    if (m_eventFollower)
        m_eventFollower->Detach();
}

void CMainFrame::EndEventFollower()
{
    m_eventFollower.reset();
}
