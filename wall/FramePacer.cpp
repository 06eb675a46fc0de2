#include "wall/FramePacer.h"

#include <algorithm>

namespace era::wall {

FrameDecision CFramePacer::Decide(const FrameInputs& inputs, Clock::time_point now)
{
    if (!inputs.bShown) {
        // Finished pictures are placed behind another category, so none
        // waits in memory; the pause does not count as animation time, and
        // the wall is drawn as soon as it shows.
        m_bMoving = false;
        m_bUnseen = true;
        FrameDecision wait;
        wait.wakeAt = inputs.bPicturesWaiting ? now : now + kHiddenPoll;
        return wait;
    }
    m_bPlacedUnseen = m_bPlacedUnseen || inputs.bPlaced;
    m_durPause = Pause(inputs);
    const bool placedDue = m_bPlacedUnseen && (now - m_tmLastFrame >= PlacedPause() || inputs.bFirstOrLast);
    const bool frameDue = now - m_tmLastFrame >= m_durPause;
    if (inputs.bAsked || m_bUnseen || placedDue || ((m_bMoving || inputs.bMoving) && frameDue)) {
        FrameDecision draw;
        draw.bDraw = true;
        draw.bResumeAnimation = !m_bMoving;
        draw.wakeAt = now;
        return draw;
    }
    return Wait(inputs, now, false);
}

FrameDecision CFramePacer::Drawn(const FrameInputs& after, Clock::time_point start, Clock::duration cost)
{
    m_bMoving = after.bMoving;
    m_durFrameCost = cost;
    m_durPause = Pause(after);
    m_bUnseen = false;
    m_bPlacedUnseen = false;
    m_tmLastFrame = start;
    return Wait(after, start + cost, true);
}

// The longer pause lasts while the album's pictures are still being placed;
// the copies stored after them do not hold the camera back, and a drag is
// always drawn at full rate.
CFramePacer::Clock::duration CFramePacer::Pause(const FrameInputs& inputs) const
{
    if (inputs.bBuilding && !inputs.bDragging)
        return std::max<Clock::duration>(kFramePause, m_durFrameCost * kBuildFrameShareDivisor);
    return kFramePause;
}

CFramePacer::Clock::duration CFramePacer::PlacedPause() const
{
    return std::max<Clock::duration>(kPlacedFramePause, m_durPause);
}

FrameDecision CFramePacer::Wait(const FrameInputs& inputs, Clock::time_point now, bool drawn) const
{
    FrameDecision wait;
    if (drawn && m_bMoving) {
        wait.wakeAt = m_tmLastFrame + kFramePause;
        wait.bWakeOnRequest = false;
    } else if (inputs.bPicturesWaiting) {
        // Placing goes on at once; the frame showing them waits its turn.
        wait.wakeAt = now;
    } else if (m_bMoving) {
        // The rest of a longer pause while an album builds: finished
        // pictures are placed and input is served as they come.
        wait.wakeAt = m_tmLastFrame + m_durPause;
    } else if (m_bPlacedUnseen) {
        wait.wakeAt = m_tmLastFrame + PlacedPause();
    } else {
        wait.wakeAt = now + kHiddenPoll;
    }
    return wait;
}

}  // namespace era::wall
