// What the discovery threads share with the window that runs them: the pass flags, the record
// queue, the lists of the current pass and the tree builder's working values. Threads hold it by
// shared pointer, so one still inside a pass when the window closes touches only this object, and
// its calls onto the GUI thread are refused once the window is going.
#pragma once

#include "discovery/adapterrecordqueue.h"
#include "discovery/discoverythreads.h"
#include "discovery/passlists.h"
#include "discovery/textmemo.h"
#include "discovery/viewhold.h"
#include "kavoapi.h"
#include "model/elementtree.h"
#include "model/valueformatter.h"
#include "platform/guicallqueue.h"
#include "platform/waitable.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A host whose server attributes the GUI thread asks the tree builder to read, through the
// adapter of the record that made the host's item.
struct HostRead
{
    QString groupKey;
    WWN adapterWwn{};
};

class CDiscoveryContext
{
public:
    static constexpr int kExpandDepth = 2;

    CDiscoveryContext(CElementTree* tree, std::shared_ptr<platform::GuiCallQueue> gui);
    CDiscoveryContext(const CDiscoveryContext&) = delete;
    CDiscoveryContext& operator=(const CDiscoveryContext&) = delete;

    // Runs `call` with the tree on the GUI thread and returns when it has run; false (the call
    // did not run) once the window is going.
    bool OnTree(const std::function<void(CElementTree&)>& call);
    // Queues `call` to run with the tree on the GUI thread after every call queued before it, and
    // returns at once; false (dropped, it never runs) once the window is going.
    bool PostToTree(std::function<void(CElementTree&)> call);
    // GUI thread: asks the tree builder for a host's server attributes, and wakes it.
    void RequestHostRead(HostRead request);
    // Tree builder: the hosts asked for since the last time.
    std::vector<HostRead> TakeHostReads();
    bool HasHostReads() const;
    // Records to take or hosts to read: work for the tree builder.
    bool HasWork();
    // Arms the re-selection at the end of a pass, on the GUI thread.
    void ScheduleReselect();
    // True once the window is going: no later call onto the GUI thread will run.
    bool IsClosing() const;

    // Set on the GUI thread before the threads start; never changed afterwards.
    std::function<void()> m_scheduleReselect;
    std::shared_ptr<platform::AutoResetEvent> m_hMasterWake;
    std::shared_ptr<platform::AutoResetEvent> m_hTreeBuilderWake;
    // The pause between the end of a pass's hand-off and its re-selection, during which the window
    // rebuilds its pages from complete data; a program without a window sets 0.
    int m_nPassEndPauseMs = kPassEndPauseMs;

    // The tree builder's working values: its thread alone uses them during a pass.
    WWN m_adapterWwn{};
    WWN m_fabricWwn{};
    QString m_strAdapterModel;
    QString m_strGroupName;
    QString m_strLocalHostName;

    std::atomic<bool> m_bUserSelected{false};
    std::atomic<bool> m_bStopDiscovery{false};
    std::atomic<bool> m_bDiscovering{false};
    std::atomic<bool> m_bStopTreeBuilder{false};
    std::atomic<bool> m_bSortByHost{true};
    std::atomic<bool> m_bLocalOnly{false};
    // Only the master and the tree builder change it; readers see at most one step late.
    std::atomic<int> m_nPassesCompleted{0};

    CValueFormatter m_formatter;
    // The tree builder's memo of the texts it makes; its thread alone uses it.
    CTextMemo m_texts{m_formatter};
    std::int32_t m_nExpandDepth = kExpandDepth;
    CAdapterRecordQueue m_adapterQueue;

    // Lists of the current pass: the tree builder alone uses them during a pass; the master
    // empties them only while the tree builder is idle. The group keys met (their first record
    // reads a host's server attributes) and the target paths handled.
    QSet<QString> m_groupsMet;
    CTargetPathList m_targetPathList;
    // The group items of the current pass by key: where the items are made, on the GUI thread,
    // inside calls onto it; emptied with the tree and at the end of a pass.
    CGroupList m_groupList;

    // The tree builder's hold on the view; used on the GUI thread only, inside calls onto it.
    CViewHold m_viewHold;
    // The target ports that the adapters placed in the tree so far reached in this pass: only an
    // adapter the tree took counts, so it is kept on the GUI thread, where that is known. Emptied
    // with the tree at the start of a pass.
    CTargetSet m_reachedTargets;

    // Hand-off: the tree builder is busy with a record from taking it until it is done, and
    // signals idle each time it is done or finds nothing to take.
    std::atomic<bool> m_bTreeBuilderBusy{false};
    platform::AutoResetEvent m_hTreeBuilderIdle;

private:
    mutable std::mutex m_hostReadsLock;
    std::vector<HostRead> m_hostReads;
    CElementTree* const m_pTreeCtrl;  // used on the GUI thread only, through OnTree
    const std::shared_ptr<platform::GuiCallQueue> m_gui;
};
