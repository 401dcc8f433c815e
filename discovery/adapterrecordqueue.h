// The records of one discovery pass, in arrival order and without duplicates, with the cursor
// the tree builder takes them by.
#pragma once

#include "kavoapi.h"
#include "platform/waitable.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

// 0 when both records describe the same adapter (the same adapter WWN); otherwise -1 or +1 by the
// first differing byte of the candidate's WWN.
int CompareAdapterWwn(const AdapterRecord& candidate, const AdapterRecord& existing);

class CAdapterRecordQueue
{
public:
    using Compare = int (*)(const AdapterRecord& candidate, const AdapterRecord& existing);

    CAdapterRecordQueue();
    virtual ~CAdapterRecordQueue();
    CAdapterRecordQueue(const CAdapterRecordQueue&) = delete;
    CAdapterRecordQueue& operator=(const CAdapterRecordQueue&) = delete;

    // The duplicate test; none compares all 76 bytes.
    void SetCompare(Compare compare);
    // Appends a copy unless a stored record is the same adapter; sets the record-added event.
    bool Append(const AdapterRecord& record);
    // As Append, for a local adapter's record: the first one names the pass's local host.
    bool AppendLocal(const AdapterRecord& record);
    // The host of the pass's local adapters as the library names it, empty before the first
    // local record. A thread appends its local record before any record discovered through that
    // adapter, so it is known by the time any record of the pass can be taken.
    QString LocalHostName();
    // Copies the next record for the tree builder and moves the cursor on.
    bool TakeNext(AdapterRecord& record);
    // True when every record has been taken (or there is none).
    bool IsDrained();
    void Reset();
    int Count();

    // Set after every record added; created signalled.
    platform::AutoResetEvent& RecordAddedEvent() { return m_hRecordAdded; }

private:
    bool IsDuplicateLocked(const AdapterRecord& record) const;

    std::vector<AdapterRecord> m_records;
    QString m_strLocalHostName;
    std::int32_t m_nNext = -1;
    platform::AutoResetEvent m_hRecordAdded{true};
    Compare m_pfnCompare = nullptr;
    // Every discovery thread appends under it: a plain mutex, which an uncontended append takes
    // without entering the kernel, and a contended one without a wake-up per release.
    std::mutex m_lock;
    // With the WWN comparison installed, duplicates are found by hash instead of a scan: the
    // answer is the same, and big fabrics bring thousands of records.
    std::unordered_set<std::uint64_t> m_wwnIndex;
};
