#pragma once

namespace platform::threads {

// Puts the calling thread into the batch scheduling class with a nice value of
// 10, so that long background work (decoding pictures) yields the processor to
// the interface and render threads whenever they want it. Affects only the
// calling thread. False when the system refused (the thread then runs as
// before).
bool LowerCurrentThreadPriority();

}  // namespace platform::threads
