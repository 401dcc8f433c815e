#include "platform/guicallqueue.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <chrono>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

GuiCallWaker::GuiCallWaker(std::shared_ptr<GuiCallQueue> queue, QObject* parent)
    : QObject(parent), m_queue(std::move(queue)), m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_wakeFd >= 0) {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(m_wakeFd), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &GuiCallWaker::OnWakeFd);
    }
    // Comes last, because another thread may call Wake as soon as the waker is attached, and the
    // descriptor must be ready by then.
    m_queue->Attach(this);
}

GuiCallWaker::~GuiCallWaker()
{
    // Detached first: the queue wakes its waker only under its mutex, so no wake-up comes after.
    m_queue->Detach(this);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void GuiCallWaker::drain()
{
    m_queue->Drain();
}

void GuiCallWaker::Wake()
{
    if (m_wakeFd < 0) {
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
        return;
    }
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void GuiCallWaker::OnWakeFd()
{
    std::uint64_t count = 0;
    // Resets the counter, however many wake-ups it holds. Reading before draining matters: a
    // wake-up written during the drain stays readable and triggers another one.
    [[maybe_unused]] const ssize_t drained = read(m_wakeFd, &count, sizeof count);
    drain();
}

std::shared_ptr<GuiCallQueue> GuiCallQueue::create()
{
    return std::make_shared<GuiCallQueue>();
}

void GuiCallQueue::Attach(GuiCallWaker* waker)
{
    std::lock_guard lock(m_mutex);
    m_waker = waker;
    // The attaching thread is taken as the GUI thread, so the waker must be constructed there.
    m_guiThread = std::this_thread::get_id();
}

void GuiCallQueue::Detach(GuiCallWaker* waker)
{
    {
        // Held only in this block, since Shutdown locks the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        if (m_waker != waker)
            return;
        m_waker = nullptr;
    }
    // With nobody left to drain it, the queue can only refuse.
    Shutdown();
}

bool GuiCallQueue::IsGuiThread() const
{
    return std::this_thread::get_id() == m_guiThread;
}

void GuiCallQueue::Enqueue(Pending pending)
{
    m_pending.push_back(std::move(pending));
    // A bare wake-up: the call itself travels through our own queue, not through Qt's. A drain
    // under way takes the call before it ends, and needs none.
    if (m_pending.size() == 1 && !m_draining)
        m_waker->Wake();
}

bool GuiCallQueue::Call(const std::function<void()>& call)
{
    Waiting waiting{&call};
    {
        std::unique_lock lock(m_mutex);
        if (m_shutDown || m_waker == nullptr)
            return false;
        if (IsGuiThread()) {
            lock.unlock();
            call();
            return true;
        }
        Enqueue({&waiting, {}});
        m_finished.wait(lock, [&waiting] { return waiting.finished; });
    }
    return waiting.ran;
}

bool GuiCallQueue::Post(std::function<void()> call)
{
    std::lock_guard lock(m_mutex);
    if (m_shutDown || m_waker == nullptr)
        return false;  // `call` goes with this frame, on the caller's thread
    Enqueue({nullptr, std::move(call)});
    return true;
}

void GuiCallQueue::Drain()
{
    const auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainSliceMs);
    std::unique_lock lock(m_mutex);
    m_draining = true;
    while (!m_pending.empty() && !m_shutDown) {
        Pending next = std::move(m_pending.front());
        m_pending.pop_front();
        lock.unlock();
        if (next.waiting) {
            (*next.waiting->call)();
        } else {
            next.posted();
            next.posted = nullptr;  // what it holds goes here, on the GUI thread, unlocked
        }
        lock.lock();
        if (next.waiting) {
            next.waiting->ran = true;
            next.waiting->finished = true;
            m_finished.notify_all();
        }
        if (!m_pending.empty() && std::chrono::steady_clock::now() >= sliceEnd) {
            // The rest on the event loop's next turn, after the input and painting waiting there.
            if (m_waker)
                m_waker->Wake();
            break;
        }
    }
    m_draining = false;
}

void GuiCallQueue::Shutdown()
{
    std::deque<Pending> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        for (Pending& pending : m_pending) {
            if (pending.waiting)
                pending.waiting->finished = true;
        }
        dropped.swap(m_pending);
        m_finished.notify_all();
    }
    // The dropped posts are released outside the lock: what they hold may be big.
}

bool GuiCallQueue::IsShutDown() const
{
    std::lock_guard lock(m_mutex);
    return m_shutDown;
}

}  // namespace platform
