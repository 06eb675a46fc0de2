#pragma once

#include <chrono>

namespace era::wall {

// What the render thread knows about the wall when it looks again.
struct FrameInputs {
    bool bShown = true;  // the surface is on screen
    bool bAsked = false;  // input, an expose or a folder switch asks for a frame
    bool bPlaced = false;  // pictures were placed since the last look
    bool bMoving = false;  // the camera or a picture moves
    bool bBuilding = false;  // an album's pictures are still being placed
    bool bDragging = false;  // the visitor drags the wall
    bool bFirstOrLast = false;  // the album's first picture is placed and none was shown yet, or its last
    bool bPicturesWaiting = false;  // finished pictures wait to be placed
};

// What the render thread does next: draw a frame now, or wait until wakeAt.
// bWakeOnRequest says whether a request for a frame (input, a placed
// picture, a folder switch) cuts the wait short; between two frames of a
// movement only the teardown does, so input never raises the frame rate.
struct FrameDecision {
    bool bDraw = false;
    bool bResumeAnimation = false;  // the animation was still: its clock starts again now
    std::chrono::steady_clock::time_point wakeAt;
    bool bWakeOnRequest = true;
};

// The wall's frame pacing: when the render thread draws and how long it
// sleeps. Frames are drawn only when something changed: the camera or a
// picture moves, a picture was placed, the window was exposed or resized,
// or a request came in; otherwise the thread sleeps. It holds no engine,
// lock or clock: the render loop passes in what it saw and the time, so the
// rules can be checked with any sequence of frames.
//
// Rules:
// - a movement is drawn at most once every kFramePause;
// - while an album builds and nobody drags, a frame is drawn at most once in
//   kBuildFrameShareDivisor times its cost, so a software renderer leaves
//   the processor to the picture decoders;
// - pictures placed while nothing moves share a frame, at most one every
//   kPlacedFramePause (or the longer pause of a build), except the album's
//   first picture and its last, which are shown at once;
// - a hidden wall draws nothing and looks again every kHiddenPoll; when it
//   shows again it is drawn at once;
// - a still wall draws nothing until asked.
class CFramePacer final {
public:
    using Clock = std::chrono::steady_clock;

    // Shortest time from one frame to the next while something moves.
    static constexpr Clock::duration kFramePause = std::chrono::milliseconds(30);
    // Shortest time between frames drawn only because pictures were placed:
    // with a software renderer a frame costs as much as decoding a picture.
    static constexpr Clock::duration kPlacedFramePause = std::chrono::milliseconds(200);
    // While an album builds and nobody drags, frames take at most this
    // share of the time. With a graphics card a frame costs a millisecond or
    // two and nothing changes.
    static constexpr int kBuildFrameShareDivisor = 20;
    // How long the thread sleeps when nothing asks for a frame.
    static constexpr Clock::duration kHiddenPoll = std::chrono::milliseconds(1000);

    // Before a frame: whether to draw it now, and otherwise until when to
    // wait. When it says draw, the caller draws and then calls Drawn.
    FrameDecision Decide(const FrameInputs& inputs, Clock::time_point now);
    // After a frame that started at `start` and took `cost`: `after` is the
    // wall as the frame left it. Says until when to wait.
    FrameDecision Drawn(const FrameInputs& after, Clock::time_point start, Clock::duration cost);

private:
    Clock::duration Pause(const FrameInputs& inputs) const;
    Clock::duration PlacedPause() const;
    FrameDecision Wait(const FrameInputs& inputs, Clock::time_point now, bool drawn) const;

    bool m_bMoving = true;  // the animation moved at the last frame
    bool m_bUnseen = true;  // the window was hidden since the last frame
    bool m_bPlacedUnseen = false;  // pictures were placed after the last frame
    Clock::time_point m_tmLastFrame;  // when the last frame started
    Clock::duration m_durFrameCost{};  // what the last frame took
    Clock::duration m_durPause = kFramePause;  // from the last frame's start to the next
};

}  // namespace era::wall
