#include "discovery/discoverycontext.h"

#include <utility>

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

void CDiscoveryContext::RequestHostRead(HostRead request)
{
    {
        std::lock_guard lock(m_hostReadsLock);
        m_hostReads.push_back(std::move(request));
    }
    if (m_hTreeBuilderWake)
        m_hTreeBuilderWake->set();
}

std::vector<HostRead> CDiscoveryContext::TakeHostReads()
{
    std::lock_guard lock(m_hostReadsLock);
    return std::exchange(m_hostReads, {});
}

bool CDiscoveryContext::HasHostReads() const
{
    std::lock_guard lock(m_hostReadsLock);
    return !m_hostReads.empty();
}

bool CDiscoveryContext::HasWork()
{
    return !m_adapterQueue.IsDrained() || HasHostReads();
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
