/*
 * Implements waiting on one or several objects with a Waiter shared between the waiting thread and
 * the objects it registers with. waitAny either takes a signal that is already there or queues the
 * waiter on each object and sleeps; signal hands itself to queued waiters or stays set for a later
 * one. Where both locks are needed, the object's mutex is taken before the waiter's, and keeping
 * that order avoids deadlock.
 */
#include "platform/waitable.h"

#include "platform/faults.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace platform {

// One thread's wait on one or more objects. An object that satisfies the wait records its index
// here under the waiter's lock; a waiter that gave up can no longer be satisfied, so no signal
// is lost to a thread that has stopped waiting.
struct Waitable::Waiter
{
    std::mutex mutex;
    std::condition_variable woken;
    // kWaitTimeout doubles as "not satisfied yet", so a wait that runs out returns this starting
    // value unchanged.
    int satisfiedBy = kWaitTimeout;
    bool gaveUp = false;
};

Waitable::Waitable(Reset mode, bool initiallySignalled)
    : m_mode(mode), m_signalled(initiallySignalled)
{
}

Waitable::~Waitable() = default;

bool Waitable::isSignalled() const
{
    std::lock_guard lock(m_mutex);
    return m_signalled;
}

bool Waitable::handToWaiterLocked(const Registration& registration)
{
    Waiter& waiter = *registration.waiter;
    std::lock_guard lock(waiter.mutex);
    // A waiter queued on several objects accepts just the first signal. On false, an automatic
    // object keeps its signal for the next waiter.
    if (waiter.gaveUp || waiter.satisfiedBy != kWaitTimeout)
        return false;
    waiter.satisfiedBy = registration.index;
    waiter.woken.notify_one();
    return true;
}

bool Waitable::signal(bool refuseWhenSignalled)
{
    std::lock_guard lock(m_mutex);
    // Signals do not add up: a second one before a wait is absorbed, or refused for a semaphore.
    if (m_signalled)
        return !refuseWhenSignalled;
    if (m_mode == Reset::Manual) {
        for (const Registration& registration : m_waiters)
            handToWaiterLocked(registration);
        m_waiters.clear();
        m_signalled = true;
        return true;
    }
    // Automatic: the first waiter still waiting takes the signal; the object stays clear.
    while (!m_waiters.empty()) {
        // Copied because the erase destroys the queued entry; the copy also keeps the waiter alive
        // during the hand-over.
        const Registration first = m_waiters.front();
        m_waiters.erase(m_waiters.begin());
        if (handToWaiterLocked(first))
            return true;
    }
    // No waiter accepted the signal, so it is stored for the next wait.
    m_signalled = true;
    return true;
}

void Waitable::clear()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

void Waitable::unregister(const Waiter* waiter)
{
    std::lock_guard lock(m_mutex);
    // Removes each entry of the waiter, including duplicates when the same object was listed
    // twice.
    std::erase_if(m_waiters, [waiter](const Registration& r) { return r.waiter.get() == waiter; });
}

int waitAny(std::span<Waitable* const> objects, int timeoutMs)
{
    if (objects.empty() || std::ranges::find(objects, nullptr) != objects.end())
        return kWaitFailed;

    auto waiter = std::make_shared<Waitable::Waiter>();
    std::size_t registered = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        Waitable& object = *objects[i];
        std::lock_guard objectLock(object.m_mutex);
        std::lock_guard waiterLock(waiter->mutex);
        // Checked under both locks before a signal is consumed, otherwise one wait could use up
        // the signals of two automatic objects.
        if (waiter->satisfiedBy != kWaitTimeout)
            break;  // an object registered earlier has already released us
        if (object.m_signalled) {
            if (object.m_mode == Waitable::Reset::Automatic)
                object.m_signalled = false;
            waiter->satisfiedBy = static_cast<int>(i);
            break;
        }
        object.m_waiters.push_back({waiter, static_cast<int>(i)});
        // Counts the entries to undo. If objects 0 and 1 are clear and object 2 is signalled, this
        // stays at 2 and the result is 2.
        registered = i + 1;
    }

    int result;
    {
        std::unique_lock lock(waiter->mutex);
        const auto satisfied = [&] { return waiter->satisfiedBy != kWaitTimeout; };
        // A negative time-out waits without limit; 0 only polls.
        if (timeoutMs < 0)
            waiter->woken.wait(lock, satisfied);
        else
            waiter->woken.wait_for(lock, std::chrono::milliseconds(timeoutMs), satisfied);
        // Set under the same lock that reads the result, so a signal is either returned here or
        // refused and left for others.
        waiter->gaveUp = true;
        result = waiter->satisfiedBy;
    }
    // Runs after the waiter's lock is released, because unregister takes the object's lock.
    for (std::size_t i = 0; i < registered; ++i)
        objects[i]->unregister(waiter.get());
    return result;
}

bool waitOne(Waitable& object, int timeoutMs)
{
    Waitable* const objects[] = {&object};
    return waitAny(objects, timeoutMs) == 0;
}

AutoResetEvent::AutoResetEvent(bool initiallySignalled)
    : Waitable(Reset::Automatic, initiallySignalled)
{
}

std::shared_ptr<AutoResetEvent> AutoResetEvent::create(bool initiallySignalled)
{
    if (faults::consume(faults::Resource::Event))
        return nullptr;
    return std::make_shared<AutoResetEvent>(initiallySignalled);
}

ManualResetEvent::ManualResetEvent(bool initiallySignalled)
    : Waitable(Reset::Manual, initiallySignalled)
{
}

BinarySemaphore::BinarySemaphore(bool initiallyAvailable)
    : Waitable(Reset::Automatic, initiallyAvailable)
{
}

}  // namespace platform
