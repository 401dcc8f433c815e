#include "discovery/adapterrecordqueue.h"

#include <cstring>

namespace {

std::uint64_t WwnKey(const AdapterRecord& record)
{
    std::uint64_t key = 0;
    for (const std::uint8_t byte : record.adapterWwn.wwn)
        key = (key << 8) | byte;
    return key;
}

using Hold = std::lock_guard<std::mutex>;

}  // namespace

int CompareAdapterWwn(const AdapterRecord& candidate, const AdapterRecord& existing)
{
    for (std::size_t i = 0; i < sizeof candidate.adapterWwn.wwn; ++i) {
        const std::uint8_t a = candidate.adapterWwn.wwn[i];
        const std::uint8_t b = existing.adapterWwn.wwn[i];
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

CAdapterRecordQueue::CAdapterRecordQueue() = default;

CAdapterRecordQueue::~CAdapterRecordQueue()
{
    Reset();
}

void CAdapterRecordQueue::SetCompare(Compare compare)
{
    Hold hold(m_lock);
    m_pfnCompare = compare;
    m_wwnIndex.clear();
    if (m_pfnCompare == CompareAdapterWwn) {
        for (const AdapterRecord& record : m_records)
            m_wwnIndex.insert(WwnKey(record));
    }
}

bool CAdapterRecordQueue::IsDuplicateLocked(const AdapterRecord& record) const
{
    if (m_pfnCompare == CompareAdapterWwn)
        return m_wwnIndex.contains(WwnKey(record));
    for (const AdapterRecord& existing : m_records) {
        const bool same = m_pfnCompare ? m_pfnCompare(record, existing) == 0
                                       : std::memcmp(&record, &existing, sizeof record) == 0;
        if (same)
            return true;
    }
    return false;
}

bool CAdapterRecordQueue::Append(const AdapterRecord& record)
{
    {
        Hold hold(m_lock);
        if (IsDuplicateLocked(record))
            return false;
        m_records.push_back(record);
        if (m_pfnCompare == CompareAdapterWwn)
            m_wwnIndex.insert(WwnKey(record));
        if (m_nNext < 0)
            m_nNext = 0;
    }
    m_hRecordAdded.set();
    return true;
}

bool CAdapterRecordQueue::AppendLocal(const AdapterRecord& record)
{
    {
        Hold hold(m_lock);
        if (m_strLocalHostName.isEmpty()) {
            const std::size_t length = strnlen(record.szHostName, sizeof record.szHostName);
            m_strLocalHostName = QString::fromUtf8(record.szHostName, static_cast<qsizetype>(length));
        }
    }
    return Append(record);
}

QString CAdapterRecordQueue::LocalHostName()
{
    Hold hold(m_lock);
    return m_strLocalHostName;
}

bool CAdapterRecordQueue::TakeNext(AdapterRecord& record)
{
    Hold hold(m_lock);
    if (m_nNext < 0 || static_cast<std::size_t>(m_nNext) >= m_records.size())
        return false;
    record = m_records[static_cast<std::size_t>(m_nNext)];
    ++m_nNext;
    return true;
}

bool CAdapterRecordQueue::IsDrained()
{
    Hold hold(m_lock);
    return m_nNext < 0 || static_cast<std::size_t>(m_nNext) >= m_records.size();
}

void CAdapterRecordQueue::Reset()
{
    Hold hold(m_lock);
    m_records.clear();
    m_strLocalHostName.clear();
    m_wwnIndex.clear();
    m_nNext = -1;
}

int CAdapterRecordQueue::Count()
{
    Hold hold(m_lock);
    return static_cast<int>(m_records.size());
}
