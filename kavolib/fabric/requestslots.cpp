/*
 * Shares out item numbers to a bounded set of threads through counters on the caller's stack. The
 * caller's mutex guards those counters as well as what limit() reads.
 */
#include "requestslots.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>

namespace kavo::fabric {

void runInSlots(std::size_t count, std::size_t outstanding, std::mutex& mutex, const std::function<std::size_t()>& limit,
                const std::function<void(std::size_t)>& work)
{
    std::condition_variable finished;
    std::size_t next = 0;
    std::size_t running = 0;
    const auto slot = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            std::size_t allowed = 0;
            // limit() is asked again at each wake-up, so a lowered limit holds back waiting slots;
            // no items left counts as 0.
            finished.wait(lock, [&] {
                allowed = next < count ? limit() : 0;
                return allowed == 0 || running < allowed;
            });
            if (allowed == 0)
                return;
            const std::size_t item = next++;
            ++running;
            lock.unlock();
            work(item);
            lock.lock();
            --running;
            // All are woken, since a changed limit may admit several slots or end them.
            finished.notify_all();
        }
    };
    std::vector<std::thread> others;
    // Never more threads than items: 3 items with 8 outstanding use 3.
    const std::size_t threads = std::min(std::max<std::size_t>(outstanding, 1), count);
    others.reserve(threads > 0 ? threads - 1 : 0);
    for (std::size_t i = 1; i < threads; ++i)
        others.emplace_back(slot);
    slot();
    for (std::thread& thread : others)
        thread.join();
}

}  // namespace kavo::fabric
