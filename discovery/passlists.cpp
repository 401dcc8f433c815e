#include "discovery/passlists.h"

#include <cstring>
#include <functional>

namespace {

std::uint64_t WwnKey(const WWN& wwn)
{
    std::uint64_t key = 0;
    std::memcpy(&key, wwn.wwn, sizeof key);
    return key;
}

}  // namespace

const GroupEntry* CGroupList::Find(const QString& key) const
{
    const auto it = m_indexByKey.constFind(key);
    return it == m_indexByKey.cend() ? nullptr : &m_entries[it.value()];
}

void CGroupList::Add(const GroupEntry& entry)
{
    // A key added twice keeps its first entry, as a lookup in list order would find it.
    if (m_indexByKey.contains(entry.szName))
        return;
    m_indexByKey.insert(entry.szName, m_entries.size());
    m_entries.push_back(entry);
}

void CGroupList::Clear()
{
    m_entries.clear();
    m_indexByKey.clear();
}

std::size_t CTargetPathList::PairHash::operator()(const std::pair<std::uint64_t, std::uint64_t>& pair) const noexcept
{
    const std::size_t first = std::hash<std::uint64_t>{}(pair.first);
    return first ^ (std::hash<std::uint64_t>{}(pair.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}

bool CTargetPathList::HasPath(const WWN& targetPort, const WWN& adapter) const
{
    return m_pairs.contains({WwnKey(targetPort), WwnKey(adapter)});
}

void CTargetPathList::Add(const TargetPath& path)
{
    m_paths.push_back(path);
    m_pairs.insert({WwnKey(path.targetPortWwn), WwnKey(path.adapterWwn)});
}

void CTargetPathList::Clear()
{
    m_paths.clear();
    m_pairs.clear();
}

bool CTargetSet::Add(const WWN& targetPort)
{
    return m_ports.insert(WwnKey(targetPort)).second;
}

void CTargetSet::Clear()
{
    m_ports.clear();
}
