#include "discovery/discoverycontext.h"

CDiscoveryContext::CDiscoveryContext(CElementTree* tree, std::shared_ptr<platform::GuiCallQueue> gui)
    : m_pTreeCtrl(tree), m_gui(std::move(gui))
{
    m_adapterQueue.SetCompare(CompareAdapterWwn);
}

bool CDiscoveryContext::OnTree(const std::function<void(CElementTree&)>& call)
{
    return m_gui->Call([this, &call] { call(*m_pTreeCtrl); });
}

bool CDiscoveryContext::PostToTree(std::function<void(CElementTree&)> call)
{
    return m_gui->Post([tree = m_pTreeCtrl, call = std::move(call)] { call(*tree); });
}

void CDiscoveryContext::ScheduleReselect()
{
    if (m_scheduleReselect)
        m_gui->Call(m_scheduleReselect);
}

bool CDiscoveryContext::IsClosing() const
{
    return m_gui->IsShutDown();
}
