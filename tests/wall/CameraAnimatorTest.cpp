#include "WallFixtures.h"

#include "wall/CWallDevice.h"
#include "wall/CameraAnimator.h"

#include <gtest/gtest.h>

#include <cmath>

using irr::core::position2d;
using irr::core::vector3df;
using irr::scene::CameraAnimator;

namespace {

// A wall of three pictures seen by the host's camera, with the animator
// driven by hand: the test passes the frame times, so runs are repeatable.
class CameraAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        smgr = dev.device()->getSceneManager();
        for (vector3df at : {vector3df(0, 550, 0), vector3df(0, -550, 0), vector3df(1200, 550, 0)}) {
            auto* node = smgr->addCubeSceneNode(1.0f, smgr->getRootSceneNode(), -1, at, {}, vector3df(974, 734, 0.01f));
            nodes.push_back(node);
        }
        camera = smgr->addCameraSceneNode(nullptr, vector3df(0, 0, -2500), vector3df(200, 0, 0), 0);
        animator = era::wall::IrrPtr<CameraAnimator>::Adopt(new CameraAnimator(&nodes, dev.device(), smgr, 1000));
    }

    void Frame(irr::u32 stepMs = 30)
    {
        now += stepMs;
        animator->animateNode(camera, now);
        smgr->drawAll();  // updates the camera's view for picking
    }
    void Settle(int frames = 300)
    {
        for (int i = 0; i < frames; ++i)
            Frame();
    }
    void Mouse(irr::EMOUSE_INPUT_EVENT kind, irr::s32 x = 0, irr::s32 y = 0, float wheel = 0)
    {
        irr::SEvent e{};
        e.EventType = irr::EET_MOUSE_INPUT_EVENT;
        e.MouseInput.Event = kind;
        e.MouseInput.X = x;
        e.MouseInput.Y = y;
        e.MouseInput.Wheel = wheel;
        EXPECT_FALSE(animator->OnEvent(e));  // never absorbed
    }
    position2d<irr::s32> ScreenOf(irr::scene::ISceneNode* node)
    {
        return smgr->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(node->getAbsolutePosition(),
                                                                                    camera);
    }
    void Tap(position2d<irr::s32> at)
    {
        Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, at.X, at.Y);
        Mouse(irr::EMIE_LMOUSE_LEFT_UP, at.X, at.Y);
    }
    void DragTo(irr::s32 x)
    {
        Mouse(irr::EMIE_MOUSE_MOVED, x, 300);
        Frame();
    }

    wallfixtures::NullDevice dev;
    irr::scene::ISceneManager* smgr = nullptr;
    irr::core::array<irr::scene::ISceneNode*> nodes;
    irr::scene::ICameraSceneNode* camera = nullptr;
    era::wall::IrrPtr<CameraAnimator> animator;
    irr::u32 now = 1000;
    const position2d<irr::s32> empty{400, 300};  // between the two columns once settled
};

}  // namespace

TEST_F(CameraAnimatorTest, WheelStepsAndLimits)
{
    struct Step {
        float wheel;
        float targetZ;
    };
    const Step forward[] = {{1, -1400}, {1, -1100}, {1, -800}, {1, -500}, {1, -200}, {1, -200}, {2, -200}};
    for (const Step& s : forward) {
        Mouse(irr::EMIE_MOUSE_WHEEL, 0, 0, s.wheel);
        EXPECT_EQ(animator->GetTargetZ(), s.targetZ);
    }
    animator->SetWallCenter(0);
    const Step back[] = {{-1, -2000}, {-1, -2300}, {-1, -2600}, {-1, -2800}, {-1, -2800}};
    for (const Step& s : back) {
        Mouse(irr::EMIE_MOUSE_WHEEL, 0, 0, s.wheel);
        EXPECT_EQ(animator->GetTargetZ(), s.targetZ);
    }
    // The camera chases the new depth.
    Settle();
    EXPECT_FLOAT_EQ(camera->getPosition().Z, -2800);
}

TEST_F(CameraAnimatorTest, PressOnEmptySpaceBeforeTheFirstFrameDoesNothing)
{
    Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 5, 5);
    EXPECT_FALSE(animator->IsDragging());
    // A frame for a node that is not a camera changes nothing either.
    const vector3df before = nodes[0]->getPosition();
    animator->animateNode(nodes[0], 5000);
    animator->animateNode(nullptr, 5000);
    EXPECT_EQ(nodes[0]->getPosition(), before);
    Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 5, 5);
    EXPECT_FALSE(animator->IsDragging());
}

TEST_F(CameraAnimatorTest, SetWallCenterFliesToTheMiddleAndBoundsTheDrag)
{
    animator->SetWallCenter(600.7f);
    EXPECT_EQ(animator->GetWallLength(), 1201);
    EXPECT_EQ(animator->GetTargetX(), 600.7f);
    Settle();
    EXPECT_FLOAT_EQ(camera->getPosition().X, 600.7f);
    EXPECT_FLOAT_EQ(camera->getTarget().X, 600.7f);
    EXPECT_FLOAT_EQ(camera->getPosition().Y, 0);
    EXPECT_FLOAT_EQ(camera->getPosition().Z, -1700);

    Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, empty.X, empty.Y);
    EXPECT_TRUE(animator->IsDragging());
    EXPECT_EQ(animator->GetSelected(), nullptr);
    DragTo(empty.X - 9);  // a finger moving left moves along the wall: 9 px = 200 units
    EXPECT_NEAR(animator->GetTargetX(), 600.7f + 200, 0.01);
    DragTo(empty.X - 500);
    EXPECT_EQ(animator->GetTargetX(), 1201);  // clamped to the wall length
    DragTo(empty.X + 500);
    EXPECT_EQ(animator->GetTargetX(), 0);  // clamped to the start
    Mouse(irr::EMIE_LMOUSE_LEFT_UP, empty.X + 500, empty.Y);
    DragTo(empty.X - 100);
    EXPECT_EQ(animator->GetTargetX(), 0);  // no drag after the release
}

TEST_F(CameraAnimatorTest, DragResetsZoom)
{
    animator->SetWallCenter(1200);
    Settle();
    Mouse(irr::EMIE_MOUSE_WHEEL, 0, 0, 2);
    EXPECT_EQ(animator->GetTargetZ(), -1100);
    Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, empty.X, empty.Y);
    DragTo(empty.X - 9);
    EXPECT_EQ(animator->GetTargetZ(), -1700);
    EXPECT_NEAR(animator->GetTargetX(), 1400, 0.01);
}

TEST_F(CameraAnimatorTest, WallOfOneColumnNeverDrags)
{
    animator->SetWallCenter(0);
    Settle();
    Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 5);
    for (irr::s32 x : {0, 800, 350})
        DragTo(x);
    EXPECT_EQ(animator->GetTargetX(), 0);
    EXPECT_FLOAT_EQ(camera->getPosition().X, 0);
}

TEST_F(CameraAnimatorTest, SelectReleaseAndReselect)
{
    animator->SetWallCenter(600);
    Settle();
    irr::scene::ISceneNode* a = nodes[0];
    irr::scene::ISceneNode* b = nodes[1];

    // A tap on a picture selects it: the camera flies to it and the picture
    // comes forward to -180 in the first frame.
    Tap(ScreenOf(a));
    EXPECT_EQ(animator->GetSelected(), a);
    Frame();
    EXPECT_FLOAT_EQ(a->getPosition().Z, -180);
    EXPECT_EQ(animator->GetTargetX(), 0);
    Settle();
    EXPECT_FLOAT_EQ(camera->getPosition().X, 0);
    EXPECT_FLOAT_EQ(camera->getPosition().Y, 550);
    EXPECT_FLOAT_EQ(camera->getPosition().Z, -700);
    EXPECT_FLOAT_EQ(camera->getTarget().Y, 550);

    // A second tap on it releases it; it goes back into the wall at once.
    Tap(ScreenOf(a));
    EXPECT_EQ(animator->GetSelected(), nullptr);
    EXPECT_EQ(animator->GetPrevious(), a);
    EXPECT_EQ(animator->GetTargetZ(), -1700);
    Frame();
    EXPECT_FLOAT_EQ(a->getPosition().Z, 0);
    Settle();
    EXPECT_FLOAT_EQ(camera->getPosition().Y, 0);
    EXPECT_FLOAT_EQ(camera->getPosition().Z, -1700);

    // Selecting a, then b: a goes back, b comes forward.
    Tap(ScreenOf(a));
    Frame();
    Tap(ScreenOf(b));
    EXPECT_EQ(animator->GetSelected(), b);
    EXPECT_EQ(animator->GetPrevious(), a);
    Frame();
    EXPECT_FLOAT_EQ(a->getPosition().Z, 0);
    EXPECT_FLOAT_EQ(b->getPosition().Z, -180);

    // The wheel releases the selection; the new depth applies from the next frame.
    Mouse(irr::EMIE_MOUSE_WHEEL, 0, 0, -1);
    EXPECT_EQ(animator->GetSelected(), nullptr);
    EXPECT_EQ(animator->GetPrevious(), b);
    EXPECT_EQ(animator->GetTargetZ(), -1000);  // -700 while selected, one notch back
    Frame();
    EXPECT_FLOAT_EQ(b->getPosition().Z, 0);

    // SetWallCenter forgets both without moving them.
    Tap(ScreenOf(nodes[2]));
    Frame();
    animator->SetWallCenter(600);
    EXPECT_EQ(animator->GetSelected(), nullptr);
    EXPECT_EQ(animator->GetPrevious(), nullptr);
    Frame();
    EXPECT_FLOAT_EQ(nodes[2]->getPosition().Z, -180);
}

// The depth tests for the lifted and released pictures snap them in one
// frame when the frame is short, and step by speed x time when it is long.
TEST_F(CameraAnimatorTest, LongFramesMoveLiftedPicturesBySpeedTimesTime)
{
    animator->SetWallCenter(600);
    Settle();
    irr::scene::ISceneNode* a = nodes[0];
    Tap(ScreenOf(a));
    Frame(3000);  // longer than 2.68 s: moves by 5 * sqrt(180) * 3
    const float overshoot = a->getPosition().Z;
    EXPECT_NEAR(overshoot, -5 * std::sqrt(180.0) * 3, 0.01);
    // From beyond -180 it creeps back by speed x time.
    Frame(30);
    EXPECT_NEAR(a->getPosition().Z, overshoot + 5 * std::sqrt(-180 - overshoot) * 0.03, 0.001);
    a->setPosition(vector3df(0, 550, -180));
    Settle();
    Tap(ScreenOf(a));
    Frame(200);  // longer than 0.167 s: moves by 80 * sqrt(180) * 0.2
    EXPECT_NEAR(a->getPosition().Z, -180 + 80 * std::sqrt(180.0) * 0.2, 0.01);
}

TEST_F(CameraAnimatorTest, CameraBeyondTheWallJumpsToItsMiddle)
{
    animator->SetWallCenter(6000);
    Settle(600);
    EXPECT_FLOAT_EQ(camera->getPosition().X, 6000);
    // A switch to a shorter wall: 2400 long.
    animator->SetWallCenter(1200);
    Frame();
    EXPECT_FLOAT_EQ(camera->getPosition().X, 1200);
    EXPECT_EQ(animator->GetTargetX(), 1200);
}

// A drag ends where the finger says, however long the frames: the same
// finger path drawn at 30 ms and at 300 ms a frame leaves the camera at the
// same place, the drag gain times the pixels moved from where it started.
// The finger's moves are timed and come as events between the frames, and
// the release comes between two frames.
TEST_F(CameraAnimatorTest, DragEndsAtTheSamePlaceWhateverTheFrameTime)
{
    struct Drag {
        irr::s32 pixels;  // positive: the finger moves left
        int steps;  // motion steps of the finger
        irr::u32 durationMs;  // press to release
    };
    const Drag drags[] = {{40, 1, 20},     {40, 8, 160},    {-40, 8, 160}, {-13, 3, 700},
                          {120, 30, 1000}, {-600, 50, 800}, {7, 2, 45},    {200, 1, 5}};
    const float start = 20000;
    for (const Drag& d : drags) {
        float ends[2] = {};
        const irr::u32 frameTimes[2] = {30, 300};
        for (int run = 0; run < 2; ++run) {
            const irr::u32 frameMs = frameTimes[run];
            animator->SetWallCenter(start);  // a long wall, empty where the camera is
            Settle(600);
            ASSERT_FLOAT_EQ(camera->getPosition().X, start);
            const irr::s32 x0 = 400;
            Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, x0, 300);
            ASSERT_TRUE(animator->IsDragging());
            ASSERT_EQ(animator->GetSelected(), nullptr);
            // Events (finger steps, release) and frames in time order.
            const irr::u32 pressedAt = now;
            irr::u32 nextFrame = now + frameMs;
            for (int s = 1; s <= d.steps; ++s) {
                const irr::u32 stepAt = pressedAt + d.durationMs * s / (d.steps + 1);
                while (nextFrame <= stepAt) {
                    animator->animateNode(camera, nextFrame);
                    nextFrame += frameMs;
                }
                Mouse(irr::EMIE_MOUSE_MOVED, x0 - d.pixels * s / d.steps, 300);
            }
            const irr::u32 releaseAt = pressedAt + d.durationMs;
            while (nextFrame <= releaseAt) {
                animator->animateNode(camera, nextFrame);
                nextFrame += frameMs;
            }
            Mouse(irr::EMIE_LMOUSE_LEFT_UP, x0 - d.pixels, 300);
            EXPECT_FALSE(animator->IsDragging());
            for (irr::u32 t = nextFrame; t < nextFrame + 120000; t += frameMs)
                animator->animateNode(camera, t);
            now = nextFrame + 120000;
            EXPECT_FALSE(animator->IsMoving());
            ends[run] = camera->getPosition().X;
            EXPECT_FLOAT_EQ(camera->getTarget().X, ends[run]);
            EXPECT_NEAR(ends[run], start + d.pixels * CameraAnimator::DragGain(), 1.0)
                << d.pixels << " px in " << d.steps << " steps at " << frameMs << " ms a frame";
        }
        EXPECT_NEAR(ends[0], ends[1], 1.0) << d.pixels << " px in " << d.steps << " steps";
    }
}

// After a rest the next frame counts as one ordinary frame, so a motion that
// starts then eases out as usual instead of jumping over the whole pause.
TEST_F(CameraAnimatorTest, ResumeAfterARestKeepsTheEaseOut)
{
    animator->SetWallCenter(6000);
    Settle(600);
    EXPECT_FALSE(animator->IsMoving());
    now += 60000;  // a minute without frames
    animator->Resume(now);
    animator->SetWallCenter(3000);
    Frame(0);
    const float x = camera->getPosition().X;
    EXPECT_LT(x, 6000);
    EXPECT_GT(x, 3000 + 2000);  // one 30 ms step of the chase, not the whole way
    EXPECT_TRUE(animator->IsMoving());
}

TEST_F(CameraAnimatorTest, TheNextVisitorFindsEveryPictureInTheWall)
{
    animator->SetWallCenter(600);
    Settle();
    irr::scene::ISceneNode* a = nodes[0];
    irr::scene::ISceneNode* b = nodes[1];
    // One picture lifted, the one before it still on its way back.
    Tap(ScreenOf(b));
    Frame();
    Tap(ScreenOf(a));
    ASSERT_EQ(animator->GetSelected(), a);
    ASSERT_EQ(animator->GetPrevious(), b);
    Frame();
    ASSERT_LT(a->getPosition().Z, 0);

    // What the host does at the return: both go back, then the camera
    // flies to the middle at rest.
    animator->PutPicturesBack();
    animator->SetWallCenter(600);
    EXPECT_FLOAT_EQ(a->getPosition().Z, 0);
    EXPECT_FLOAT_EQ(b->getPosition().Z, 0);
    EXPECT_EQ(animator->GetSelected(), nullptr);
    Settle();
    EXPECT_FLOAT_EQ(a->getPosition().Z, 0);
    EXPECT_FLOAT_EQ(camera->getPosition().X, 600);
    EXPECT_FLOAT_EQ(camera->getPosition().Y, 0);
    EXPECT_FLOAT_EQ(camera->getPosition().Z, -1700);
}

// Large text: the camera rests nearer, the pictures larger on the screen,
// and both rows of the wall still whole in view; a lifted picture is not
// pulled back by the switch, and a new wall keeps the nearer rest.
TEST_F(CameraAnimatorTest, TheNearerRestShowsLargerPicturesAndBothRows)
{
    const irr::s32 screenHeight = irr::s32(smgr->getVideoDriver()->getScreenSize().Height);
    auto height = [&](irr::scene::ISceneNode* node) {
        const irr::core::aabbox3df box = node->getTransformedBoundingBox();
        auto* collision = smgr->getSceneCollisionManager();
        const position2d<irr::s32> top =
            collision->getScreenCoordinatesFrom3DPosition(vector3df(box.MinEdge.X, box.MaxEdge.Y, 0), camera);
        const position2d<irr::s32> bottom =
            collision->getScreenCoordinatesFrom3DPosition(vector3df(box.MinEdge.X, box.MinEdge.Y, 0), camera);
        return std::pair{top.Y, bottom.Y};
    };
    animator->SetWallCenter(0);
    Settle();
    const auto [normalTop, normalBottom] = height(nodes[0]);
    animator->SetRestZ(CameraAnimator::kLargeRestZ);
    Settle();
    EXPECT_FLOAT_EQ(camera->getPosition().Z, CameraAnimator::kLargeRestZ);
    const auto [top, bottom] = height(nodes[0]);
    EXPECT_GE(double(bottom - top), 1.25 * double(normalBottom - normalTop)) << "the pictures did not grow";
    EXPECT_GE(top, 0) << "the upper row is cut off";
    EXPECT_LE(height(nodes[1]).second, screenHeight) << "the lower row is cut off";

    // A lifted picture stays lifted; released, the camera rests at the depth
    // now asked for.
    Tap(ScreenOf(nodes[0]));
    Settle();
    ASSERT_EQ(animator->GetSelected(), nodes[0]);
    animator->SetRestZ(CameraAnimator::kRestZ);
    Settle();
    EXPECT_FLOAT_EQ(camera->getPosition().Z, CameraAnimator::kSelectedZ);
    Mouse(irr::EMIE_RMOUSE_PRESSED_DOWN);
    Settle();
    EXPECT_FLOAT_EQ(camera->getPosition().Z, CameraAnimator::kRestZ);

    animator->SetRestZ(CameraAnimator::kLargeRestZ);
    animator->SetWallCenter(600);
    Settle();
    EXPECT_FLOAT_EQ(camera->getPosition().Z, CameraAnimator::kLargeRestZ);
}
