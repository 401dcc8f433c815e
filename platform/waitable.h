// Kernel-style synchronisation objects: something a thread can wait for, alone or with others.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

// Wait without a time-out.
inline constexpr int kInfinite = -1;
// Results of waitAny() besides the index of the object that satisfied the wait.
inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;

class Waitable;

// Waits until one of the objects is signalled or the time-out ends. Returns the index of the
// object that satisfied the wait (the lowest one when several are signalled at once), consuming
// its signal when it resets itself; kWaitTimeout; or kWaitFailed for an empty list or a null entry.
int waitAny(std::span<Waitable* const> objects, int timeoutMs);

// Waits for one object; true when it was signalled within the time-out.
bool waitOne(Waitable& object, int timeoutMs);

// Base of events, semaphores and thread ends. An auto-reset object hands each signal to exactly one
// waiter; a manual-reset object stays signalled and releases every waiter.
class Waitable
{
public:
    virtual ~Waitable();
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

    // True when signalled; does not consume the signal.
    bool isSignalled() const;

protected:
    enum class Reset { Automatic, Manual };
    Waitable(Reset mode, bool initiallySignalled);

    // Sets the object. Returns false (and changes nothing) when it was already signalled and
    // refuseWhenSignalled is set, as a binary semaphore must.
    bool signal(bool refuseWhenSignalled = false);
    void clear();

private:
    friend int waitAny(std::span<Waitable* const>, int);
    struct Waiter;
    struct Registration
    {
        std::shared_ptr<Waiter> waiter;
        int index;
    };

    bool handToWaiterLocked(const Registration& registration);
    void unregister(const Waiter* waiter);

    mutable std::mutex m_mutex;
    const Reset m_mode;
    bool m_signalled;
    std::vector<Registration> m_waiters;  // in arrival order, so the longest waiter goes first
};

// An auto-reset event: set() releases exactly one waiter, or stays set until one comes.
class AutoResetEvent : public Waitable
{
public:
    explicit AutoResetEvent(bool initiallySignalled = false);
    // Null when creation fails (only when a test asks for it; see faults.h).
    static std::shared_ptr<AutoResetEvent> create(bool initiallySignalled = false);

    void set() { signal(); }
    void reset() { clear(); }
    bool wait(int timeoutMs) { return waitOne(*this, timeoutMs); }
};

// A manual-reset event: once set, every wait returns at once until reset.
class ManualResetEvent : public Waitable
{
public:
    explicit ManualResetEvent(bool initiallySignalled = false);

    void set() { signal(); }
    void reset() { clear(); }
    bool wait(int timeoutMs) { return waitOne(*this, timeoutMs); }
};

// A semaphore with a count of 0 or 1.
class BinarySemaphore : public Waitable
{
public:
    explicit BinarySemaphore(bool initiallyAvailable = true);

    // Takes the count; false when it did not become available within the time-out.
    bool acquire(int timeoutMs = kInfinite) { return waitOne(*this, timeoutMs); }
    // Gives the count back; false (nothing changes) when it is already available.
    bool release() { return signal(true); }
};

}  // namespace platform
