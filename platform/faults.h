// Test seam: makes the next creations of a kernel resource fail, so the failure paths of the
// code that creates events and threads can be exercised.
#pragma once

namespace platform::faults {

enum class Resource { Event, Thread };

// The next `count` creations of the resource fail.
void failNext(Resource resource, int count = 1);
// Clears every pending failure.
void clearAll();
// Called by the creators: true when this creation is to fail (uses up one pending failure).
bool consume(Resource resource);

}  // namespace platform::faults
