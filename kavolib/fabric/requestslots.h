// Items of a query set (one HBA, one port, one id) asked about several at a time. A switch queues
// only so many CT requests per login and drops or rejects the rest, so the number outstanding is
// bounded; each slot sends on a thread of its own, one synchronous request at a time, through its
// own open of the node.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

namespace kavo::fabric {

// Calls work(i) for every i below count, at most `outstanding` of them running at once: the caller's
// thread is one slot, the others are threads started here and ended before it returns. Before an
// item starts, limit() (called with `mutex` held) says how many may run at once now; 0 starts no
// more items. work runs without the mutex; it changes what limit() says under the mutex.
void runInSlots(std::size_t count, std::size_t outstanding, std::mutex& mutex, const std::function<std::size_t()>& limit,
                const std::function<void(std::size_t)>& work);

}  // namespace kavo::fabric
