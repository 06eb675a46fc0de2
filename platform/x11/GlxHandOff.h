#pragma once

namespace platform::x11 {

// Moves an OpenGL context that a library made current on one thread (the
// wall's engine creates its device, and with it the context, on the
// interface thread) to the thread that draws with it. A GLX context is
// current on at most one thread at a time, so the creating thread lets go
// of it (Release) before the drawing thread takes it (Acquire).
//
// Threads: TakeCurrent and Clear write the fields; they run on the creating
// thread while no other thread uses the hand-off (before the drawing thread
// starts, or after it has been joined). Acquire and Release only read them,
// on the drawing thread while it runs, or on the creating thread before it
// starts and after it ended; starting and joining the thread orders those
// reads after the writes, so no lock is needed.
class CGlxHandOff final {
public:
    CGlxHandOff() = default;
    CGlxHandOff(const CGlxHandOff&) = delete;
    CGlxHandOff& operator=(const CGlxHandOff&) = delete;

    // Takes over the context current on the calling thread; with none (a
    // software renderer) the hand-off stays empty and the calls below do
    // nothing.
    void TakeCurrent();
    // Forgets the context (its device was closed).
    void Clear();
    // Makes the context not current on the calling thread, so another
    // thread can take it.
    void Release();
    // Makes the context current on the calling thread. True when it is
    // current, or when there is no context to hand over.
    bool Acquire();

private:
    void* m_pDisplay = nullptr;  // Display*
    unsigned long m_nDrawable = 0;  // GLXDrawable
    void* m_pContext = nullptr;  // GLXContext
};

}  // namespace platform::x11
