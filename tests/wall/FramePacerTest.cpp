#include "wall/FramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using era::wall::CFramePacer;
using era::wall::FrameDecision;
using era::wall::FrameInputs;
using Ms = std::chrono::milliseconds;

namespace {

// A stretch of the wall's life, in milliseconds from its start.
struct Scene {
    const char* name;
    int length = 3000;  // how long the run lasts
    int cost = 10;  // what one frame takes to draw
    int movingUntil = 0;  // the camera moves from the start until then
    int buildingUntil = 0;  // an album's pictures are being placed until then
    bool dragging = false;  // the visitor drags all along
    int hiddenFrom = 0;  // the wall is behind another category from then
    int hiddenUntil = 0;  // until then
    std::vector<int> placed = {};  // pictures placed; the last one completes the album
    std::vector<int> asks = {};  // input, exposes and folder switches asking for a frame
    std::vector<int> frames = {};  // the frames expected, by their start
};

std::vector<int> Every(int from, int step, int to)
{
    std::vector<int> times;
    for (int t = from; t <= to; t += step)
        times.push_back(t);
    return times;
}

// Pictures placed at `times`, and the album's last one at `last`.
std::vector<int> Album(std::vector<int> times, int last)
{
    times.push_back(last);
    return times;
}

// Runs the pacer as the render loop does: look at the wall, draw when told,
// wait until told. A placed picture or an ask wakes a wait that may be cut
// short, as the render thread's wake-ups do; what came during a frame or a
// wait that may not be cut short is seen at the next look.
std::vector<int> RunScene(const Scene& scene)
{
    const auto origin = CFramePacer::Clock::time_point() + std::chrono::hours(1);
    const auto at = [&](int t) { return origin + Ms(t); };
    const auto toMs = [&](CFramePacer::Clock::time_point time) {
        return int(std::chrono::ceil<Ms>(time - origin).count());
    };
    std::vector<int> events = scene.placed;
    events.insert(events.end(), scene.asks.begin(), scene.asks.end());
    std::sort(events.begin(), events.end());

    CFramePacer pacer;
    std::vector<int> frames;
    std::size_t placedSeen = 0;  // pictures placed up to the last look
    std::size_t onScreen = 0;  // pictures the last frame showed
    int looked = -1;  // the time of the last look
    int t = 0;
    for (int looks = 0; t < scene.length && looks < 10000; ++looks) {
        const auto happened = [&](const std::vector<int>& times) {
            return std::any_of(times.begin(), times.end(), [&](int e) { return e > looked && e <= t; });
        };
        const std::size_t placedNow =
            std::size_t(std::count_if(scene.placed.begin(), scene.placed.end(), [&](int e) { return e <= t; }));
        FrameInputs inputs;
        inputs.bShown = t < scene.hiddenFrom || t >= scene.hiddenUntil;
        inputs.bAsked = happened(scene.asks);
        inputs.bPlaced = placedNow > placedSeen;
        inputs.bMoving = t < scene.movingUntil;
        inputs.bBuilding = t < scene.buildingUntil;
        inputs.bDragging = scene.dragging;
        inputs.bFirstOrLast = placedNow > 0 && ((onScreen == 0) || placedNow == scene.placed.size());
        placedSeen = placedNow;
        looked = t;
        FrameDecision next = pacer.Decide(inputs, at(t));
        if (next.bDraw) {
            frames.push_back(t);
            onScreen = placedNow;
            FrameInputs after = inputs;
            after.bMoving = t + scene.cost < scene.movingUntil;
            after.bBuilding = t + scene.cost < scene.buildingUntil;
            next = pacer.Drawn(after, at(t), Ms(scene.cost));
            EXPECT_GE(toMs(next.wakeAt), t) << scene.name << ": wakes before the frame started";
        }
        int wake = toMs(next.wakeAt);
        if (next.bWakeOnRequest) {
            const auto pending = std::upper_bound(events.begin(), events.end(), looked);
            if (pending != events.end())
                wake = std::min(wake, *pending);
        }
        const int busyUntil = next.bDraw ? t + scene.cost : t;
        t = std::max(wake, busyUntil);
        if (t == looked)
            ++t;  // nothing here waits on a decoder: time moves on
    }
    return frames;
}

TEST(FramePacerTest, FrameSequences)
{
    const Scene scenes[] = {
        {.name = "still wall: the first look draws, then nothing", .frames = {0}},
        {.name = "an ask on a still wall draws once", .asks = {500, 1700}, .frames = {0, 500, 1700}},
        {.name = "movement is drawn every 30 ms until it stops", .movingUntil = 190, .frames = Every(0, 30, 180)},
        {.name = "input during a movement does not raise the rate",
         .movingUntil = 190,
         .asks = {40, 45, 100, 101},
         .frames = Every(0, 30, 180)},
        {.name = "build, no drag: sparse frames, full rate once the album is placed",
         .movingUntil = 1100,
         .buildingUntil = 1000,
         .frames = {0, 200, 400, 600, 800, 1000, 1030, 1060, 1090}},
        {.name = "the build's pause follows the frame's cost",
         .cost = 40,
         .movingUntil = 2000,
         .buildingUntil = 2000,
         .frames = {0, 800, 1600, 2400}},
        {.name = "drag during a build: full rate",
         .movingUntil = 1000,
         .buildingUntil = 1000,
         .dragging = true,
         .frames = Every(0, 30, 990)},
        {.name = "placed at rest: at most one frame per 200 ms",
         .buildingUntil = 2000,
         .placed = Album(Every(100, 50, 1000), 2000),
         .frames = {0, 100, 300, 500, 700, 900, 1100, 2000}},
        {.name = "placed at rest, cheap frames: still at most one frame per 200 ms",
         .cost = 2,
         .buildingUntil = 2000,
         .placed = Album(Every(100, 50, 1000), 2000),
         .frames = {0, 100, 300, 500, 700, 900, 1100, 2000}},
        {.name = "placed during a build of costly frames: the build's longer pause",
         .cost = 20,
         .buildingUntil = 2000,
         .placed = Album(Every(100, 50, 1000), 2000),
         .frames = {0, 100, 500, 900, 1300, 2000}},
        {.name = "first and last picture: now",
         .buildingUntil = 180,
         .placed = {100, 120, 140, 160, 180},
         .frames = {0, 100, 180}},
        {.name = "hidden wall: nothing drawn, drawn at once when it shows",
         .movingUntil = 2520,
         .hiddenUntil = 2500,
         .placed = {500, 700},
         .asks = {2500},
         .frames = {2500, 2530}},
        {.name = "hidden wall: drawn at the first look after it shows",
         .hiddenFrom = 100,
         .hiddenUntil = 2500,
         .placed = {500, 700},
         .frames = {0, 2700}},
    };
    for (const Scene& scene : scenes)
        EXPECT_EQ(RunScene(scene), scene.frames) << scene.name;
}

// The waits the render loop makes: between two frames of a movement only the
// teardown ends the wait; pictures waiting to be placed are placed at once;
// a still wall sleeps until asked.
TEST(FramePacerTest, Waits)
{
    const auto t0 = CFramePacer::Clock::time_point() + std::chrono::hours(1);
    CFramePacer pacer;
    FrameInputs moving;
    moving.bMoving = true;
    ASSERT_TRUE(pacer.Decide(moving, t0).bDraw);
    FrameDecision next = pacer.Drawn(moving, t0, Ms(5));
    EXPECT_FALSE(next.bWakeOnRequest);
    EXPECT_EQ(next.wakeAt, t0 + CFramePacer::kFramePause);

    FrameInputs waiting;
    waiting.bPicturesWaiting = true;
    next = pacer.Decide(waiting, t0 + Ms(30));
    ASSERT_TRUE(next.bDraw);  // the movement's next frame is due
    EXPECT_FALSE(next.bResumeAnimation);
    next = pacer.Drawn(waiting, t0 + Ms(30), Ms(5));
    EXPECT_TRUE(next.bWakeOnRequest);
    EXPECT_EQ(next.wakeAt, t0 + Ms(35));  // placing goes on at once

    const FrameInputs still;
    next = pacer.Decide(still, t0 + Ms(40));
    EXPECT_FALSE(next.bDraw);
    EXPECT_TRUE(next.bWakeOnRequest);
    EXPECT_EQ(next.wakeAt, t0 + Ms(40) + CFramePacer::kHiddenPoll);

    // After the still time the animation's clock starts again.
    FrameInputs asked;
    asked.bAsked = true;
    next = pacer.Decide(asked, t0 + Ms(5000));
    EXPECT_TRUE(next.bDraw);
    EXPECT_TRUE(next.bResumeAnimation);

    // So it does after a time behind another category, even when the wall
    // moved before it was hidden.
    next = pacer.Drawn(moving, t0 + Ms(5000), Ms(5));
    FrameInputs hidden = moving;
    hidden.bShown = false;
    next = pacer.Decide(hidden, t0 + Ms(5100));
    EXPECT_FALSE(next.bDraw);
    EXPECT_EQ(next.wakeAt, t0 + Ms(5100) + CFramePacer::kHiddenPoll);
    // Finished pictures are placed behind it at once, so none waits in memory.
    hidden.bPicturesWaiting = true;
    next = pacer.Decide(hidden, t0 + Ms(5200));
    EXPECT_FALSE(next.bDraw);
    EXPECT_EQ(next.wakeAt, t0 + Ms(5200));
    next = pacer.Decide(moving, t0 + Ms(6100));
    EXPECT_TRUE(next.bDraw);
    EXPECT_TRUE(next.bResumeAnimation);
}

}  // namespace
