// The window following the adapters' FC events while it runs: a link that goes down or comes up
// changes its adapter's port state, icon and colour at once, through the same attention rule as
// a port attribute read, without a rediscovery; the status bar says what happened, to which
// adapter and when. An RSCN offers a rediscovery and starts none.
//
// The events are read on a thread of their own, which also re-reads the port attributes of an
// adapter whose link came up. The GUI thread applies what has arrived in turns of at most
// kApplyBudgetMs, coalesced per adapter, so that a flood never holds the window up for longer.
#pragma once

#include "app/eventbacklog.h"
#include "model/elementtree.h"
#include "model/fceventreader.h"

#include <QObject>
#include <QTimer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

class CAdapterElement;

class CEventFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr int kApplyBudgetMs = 50;
    // A turn with more changes than this looks the adapters up in an index it builds once.
    static constexpr int kIndexAfterChanges = 4;
    static constexpr int kHoldRetryMs = 200;

    // tree: where the adapters are looked up, on the GUI thread; message: sets the status bar;
    // holding: true while the tree is being built (a discovery pass), when the adapters' changes
    // wait; they are looked at again every kHoldRetryMs, and at once when ApplyPending is called.
    CEventFollower(CElementTree* tree, std::function<void(const QString&)> message, std::function<bool()> holding = {},
                   QObject* parent = nullptr);
    ~CEventFollower() override;

    // Starts reading the library's events.
    void Start();
    // The tree is going: nothing more is applied to it, and the reader is asked to end. The
    // reader's thread ends with this object (once the library has let a waiting call go).
    void Detach();

    // Takes a batch as the reader does (any thread): the tests' and the benchmark's way in.
    void Receive(std::span<const KavoFcEvent> events);

    // Applies what has arrived for at most kApplyBudgetMs; the rest follows in the next turn.
    // While holding, only the status bar is told.
    void ApplyPending();

    // The status bar's text for the newest event (and how many more came with it).
    static QString NewsText(const EventNews& news, const CElementTree* tree);

signals:
    // A turn of applying has ended with nothing left (tests wait for it).
    void caughtUp();

private:
    // The tree's adapter items by port WWN, for one turn that has many changes to apply.
    using AdapterIndex = std::unordered_map<std::uint64_t, HTREEITEM>;
    AdapterIndex IndexAdapters() const;
    static std::uint64_t Key(const WWN& port);

    void ScheduleApply();
    void Apply(const AdapterEventChange& change, const AdapterIndex* index);
    void ApplyToAdapter(CAdapterElement& adapter, const AdapterEventChange& change);
    void ReadPortLists(const std::vector<WWN>& ports);
    void SourceEnded(const QString& problem);

    CElementTree* m_pTree;
    std::function<void(const QString&)> m_message;
    std::function<bool()> m_holding;
    CEventBacklog m_backlog;
    std::atomic<bool> m_bApplyScheduled{false};
    std::atomic<bool> m_bDetached{false};
    QTimer m_holdRetry;
    std::unique_ptr<CFcEventReader> m_reader;
};
