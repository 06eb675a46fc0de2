#pragma once

#include <irrlicht/IEventReceiver.h>
#include <irrlicht/ISceneManager.h>
#include <irrlicht/ISceneNode.h>
#include <irrlicht/ISceneNodeAnimator.h>
#include <irrlicht/IrrlichtDevice.h>
#include <irrlicht/irrArray.h>
#include <irrlicht/position2d.h>

namespace irr::scene {

// Moves the wall's camera: a drag moves along the wall, the wheel zooms, a
// tap on a picture flies to it and lifts it out of the wall, a second tap
// releases it. Every coordinate chases its goal with a speed proportional to
// the square root of the remaining distance and snaps onto it when the next
// step would reach or pass it.
//
// A drag follows the finger's move events (EMIE_MOUSE_MOVED, then the
// release), each applied as it comes: every event carries the finger's
// position in the same engine pixels as the press, so the wall ends where
// the finger says however many move events arrive and however long the
// frames are. The frames only chase the target the events set.
//
// Input arrives as engine mouse events through the scene manager
// (postEventFromUser) on the UI thread; animateNode runs on the render
// thread. Both share the fields below and the nodes of the wall, so the host
// must never let an event overlap a frame or a wall rebuild (the wall lock).
class CameraAnimator final : public ISceneNodeAnimator {
public:
    static constexpr f32 kRestZ = -1700.0f;
    // Large text: the rest nearer the wall, the pictures about 1.3 times as
    // large; the wall's two rows still fit the view's height whole.
    static constexpr f32 kLargeRestZ = -1300.0f;
    static constexpr f32 kSelectedZ = -700.0f;
    static constexpr f32 kZoomStep = 300.0f;
    static constexpr f32 kZoomNearest = -200.0f;
    static constexpr f32 kZoomFarthest = -2800.0f;
    static constexpr f32 kLookAtGain = 50.0f;
    static constexpr f32 kCameraXYGain = 80.0f;
    static constexpr f32 kCameraZGain = 50.0f;
    static constexpr f32 kSelectedDepth = -180.0f;
    static constexpr f32 kSelectedDepthGain = 5.0f;
    static constexpr f32 kReleasedDepthGain = 80.0f;
    static constexpr f32 kLowestCameraX = -500.0f;
    // Title of the picture-in-picture window asked to repaint while the camera
    // moves along the wall.
    static constexpr const char* kPictureInPictureTitle = "画中画";

    // The drag gain, 0.2 / 0.009 units per cursor pixel.
    static f32 DragGain();

    // The device is not needed since the finger's moves come as events; the
    // parameter stays so every caller builds the animator the same way.
    CameraAnimator(core::array<ISceneNode*>* wallNodes, IrrlichtDevice* device, ISceneManager* sceneManager,
                   u32 startTimeMs);

    // A new wall: draggable range [0, center * 2], camera back to rest depth and
    // flying to center; the selected and released pictures are forgotten.
    void SetWallCenter(f32 center);
    // The wall turned out shorter or longer than announced (a build that ended
    // with pictures that do not decode): only the draggable range changes; the
    // target stays, within the new range.
    void SetWallLength(s32 length);
    // The depth the camera rests at over the wall (kRestZ or kLargeRestZ);
    // a camera at rest goes there.
    void SetRestZ(f32 z);
    f32 GetRestZ() const { return m_fRestZ; }
    // Releases the selected picture and aims at x at rest depth.
    void Deselect(f32 x);
    // Puts the lifted and the returning picture back into the wall at once
    // and ends a drag: the next visitor finds every picture in its place.
    void PutPicturesBack();
    // The wall was not drawn since the last frame (nothing moved): the next
    // frame counts as one ordinary frame instead of the whole pause, so a
    // motion that starts after a rest keeps its ease-out.
    void Resume(u32 timeMs);
    static constexpr u32 kRestartFrameMs = 30;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = 0) override;
    bool isEventReceiverEnabled() const override;
    bool OnEvent(const SEvent& event) override;

    // State, for the host and for checks.
    f32 GetTargetX() const { return m_fTargetX; }
    f32 GetTargetZ() const { return m_fTargetZ; }
    s32 GetWallLength() const { return m_nWallLength; }
    bool IsDragging() const { return m_bDragging; }
    ISceneNode* GetSelected() const { return m_pSelected; }
    ISceneNode* GetPrevious() const { return m_pPrevious; }
    // Whether the last frame moved the camera or a picture, or a drag is on:
    // while false, drawing again shows the same picture.
    bool IsMoving() const { return m_bMoving; }

private:
    // Moves the target along the wall by a cursor move of delta pixels
    // (positive: the finger went left), within [0, wall length].
    void DragBy(s32 delta);

    ISceneManager* m_pSceneManager;  // not owned
    core::array<ISceneNode*>* m_pWallNodes;  // not owned; not read by the motion
    u32 m_nLastTime;
    bool m_bDragging = false;
    ISceneNode* m_pSelected = nullptr;
    ISceneNode* m_pPrevious = nullptr;
    f32 m_fTargetX = 0.0f;
    f32 m_fRestZ = kRestZ;
    f32 m_fTargetZ = kRestZ;
    s32 m_nWallLength = 0;
    // The finger's position at the press or its last move, in engine pixels.
    core::position2d<s32> m_ptLastCursor{0, 0};
    // The camera most recently animated by this animator (its position is read
    // when a press releases a picture); null before the first frame.
    ISceneNode* m_pCamera = nullptr;
    bool m_bMoving = true;
};

}  // namespace irr::scene
