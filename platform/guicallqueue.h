// Calls onto the GUI thread from other threads, made safe for shutdown: synchronous calls, which
// return once they have run, and posts, which return at once.
//
// A caller puts its call on a queue guarded by a std::mutex, wakes a GUI-thread object through an
// eventfd and (for a synchronous call) waits; the GUI thread drains the queue in order and marks
// each call done under the same mutex. A drain runs for a bounded slice of time and leaves the
// rest to its next turn of the event loop, so a flood of posts never keeps the window from
// painting or answering the user. Qt's own cross-thread calls hide their synchronisation from ThreadSanitizer; this queue
// keeps it visible, and the wake-up is a plain write(2), so a caller thread never enters Qt (a
// queued call would touch Qt's posted-event list, whose lock the sanitizer cannot see, while the
// GUI thread posts events of its own). Shutdown releases every waiting caller and refuses later
// calls, so nothing waits on a window that is gone and no late call lands on a destroyed object.
#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class GuiCallQueue;

// Lives on the GUI thread; wakes it to drain the queue.
class GuiCallWaker : public QObject
{
    Q_OBJECT

public:
    explicit GuiCallWaker(std::shared_ptr<GuiCallQueue> queue, QObject* parent = nullptr);
    ~GuiCallWaker() override;

    Q_INVOKABLE void drain();
    // Any thread: makes the GUI thread drain the queue soon.
    void Wake();

private:
    void OnWakeFd();

    std::shared_ptr<GuiCallQueue> m_queue;
    int m_wakeFd = -1;  // an eventfd; -1: wake-ups go through a queued call instead
};

class GuiCallQueue
{
public:
    // Created and attached on the GUI thread.
    static std::shared_ptr<GuiCallQueue> create();
    GuiCallQueue() = default;
    GuiCallQueue(const GuiCallQueue&) = delete;
    GuiCallQueue& operator=(const GuiCallQueue&) = delete;

    // Runs `call` on the GUI thread and returns once it has run: true. False when the queue has
    // been shut down or has no GUI object to wake (the call never runs). Called on the GUI thread
    // itself, it runs the call at once.
    bool Call(const std::function<void()>& call);

    // Queues `call` to run on the GUI thread after every call queued before it, and returns at
    // once: true, or false when the queue has been shut down or has no GUI object to wake (the
    // call is dropped). A synchronous call made after posts returns once they have all run.
    bool Post(std::function<void()> call);

    // Releases every waiting caller and drops every queued post (their calls do not run), and
    // refuses every later call.
    void Shutdown();
    bool IsShutDown() const;

    // The longest a drain runs queued calls before it lets the event loop have its turn.
    static constexpr int kDrainSliceMs = 5;

    // Runs the queued calls, for kDrainSliceMs at most (a call once begun runs to its end); the
    // waker calls it on the GUI thread.
    void Drain();

private:
    friend class GuiCallWaker;
    // A caller waiting for its call.
    struct Waiting
    {
        const std::function<void()>* call;
        bool finished = false;
        bool ran = false;
    };
    // One queued call: a waiting caller's, or a post the queue owns.
    struct Pending
    {
        Waiting* waiting = nullptr;
        std::function<void()> posted;
    };

    // Under m_mutex: queues and wakes the GUI thread when the queue was empty.
    void Enqueue(Pending pending);

    void Attach(GuiCallWaker* waker);
    void Detach(GuiCallWaker* waker);
    bool IsGuiThread() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<Pending> m_pending;
    GuiCallWaker* m_waker = nullptr;
    std::thread::id m_guiThread;
    bool m_shutDown = false;
    bool m_draining = false;  // a drain is taking calls, and takes any queued before it ends
};

}  // namespace platform
