#pragma once

#include <chrono>

// The content tree's loader threads, as seen from outside the tree: whether
// one is running, and a wait for them that always ends.
namespace library {

bool IsPdfLoading();
bool IsPictureLoading();

// Waits until neither loader runs, or until `timeout` has passed; true when
// both are idle. Blocks the calling thread: for teardown, and for tests on
// a thread that runs no event loop of its own.
bool WaitForLoaders(std::chrono::milliseconds timeout);

}  // namespace library
