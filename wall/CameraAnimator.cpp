#include "wall/CameraAnimator.h"

#include "platform/x11/WindowRepaint.h"

#include <irrlicht/ICameraSceneNode.h>
#include <irrlicht/ISceneCollisionManager.h>

#include <cmath>
#include <initializer_list>

namespace irr::scene {

namespace {
// The approach rule: move c towards g with speed k * sqrt(|g - c|), snapping
// onto g when the step would reach or pass it.
f32 Approach(f32 c, f32 g, f32 k, f32 dt)
{
    if (c == g)
        return g;
    const f32 distance = std::fabs(g - c);
    const f32 v = k * std::sqrt(distance) * (g > c ? 1.0f : -1.0f);
    if (std::fabs(v * dt) < distance)
        return c + v * dt;
    return g;
}

f32 Toward(f32 from, f32 to, f32 k)
{
    if (from == to)
        return 0.0f;
    return k * std::sqrt(std::fabs(to - from)) * (to > from ? 1.0f : -1.0f);
}
}  // namespace

f32 CameraAnimator::DragGain()
{
    return f32(0.2 / f64(0.009f));
}

CameraAnimator::CameraAnimator(core::array<ISceneNode*>* wallNodes, IrrlichtDevice*, ISceneManager* sceneManager,
                               u32 startTimeMs)
    : m_pSceneManager(sceneManager), m_pWallNodes(wallNodes), m_nLastTime(startTimeMs)
{
}

void CameraAnimator::SetWallCenter(f32 center)
{
    m_nWallLength = s32(center * 2.0);
    m_pPrevious = nullptr;
    m_pSelected = nullptr;
    m_fTargetZ = m_fRestZ;
    m_fTargetX = center;
}

void CameraAnimator::SetWallLength(s32 length)
{
    m_nWallLength = length;
    DragBy(0);
}

void CameraAnimator::SetRestZ(f32 z)
{
    if (!m_pSelected && m_fTargetZ == m_fRestZ)
        m_fTargetZ = z;
    m_fRestZ = z;
}

void CameraAnimator::Deselect(f32 x)
{
    m_pPrevious = m_pSelected;
    m_pSelected = nullptr;
    m_fTargetX = x;
    m_fTargetZ = m_fRestZ;
}

void CameraAnimator::PutPicturesBack()
{
    for (ISceneNode* picture : {m_pSelected, m_pPrevious}) {
        if (!picture)
            continue;
        core::vector3df pos = picture->getPosition();
        pos.Z = 0.0f;
        picture->setPosition(pos);
    }
    m_pSelected = nullptr;
    m_pPrevious = nullptr;
    m_bDragging = false;
    m_bMoving = true;  // the wall changed: the next frame draws it
}

void CameraAnimator::DragBy(s32 delta)
{
    m_fTargetX = f32(m_fTargetX + delta * 0.2 / f64(0.009f));
    if (m_fTargetX < 0.0f)
        m_fTargetX = 0.0f;
    if (m_fTargetX > f32(m_nWallLength))
        m_fTargetX = f32(m_nWallLength);
}

void CameraAnimator::Resume(u32 timeMs)
{
    m_nLastTime = timeMs - kRestartFrameMs;
}

ISceneNodeAnimator* CameraAnimator::createClone(ISceneNode*, ISceneManager*)
{
    return nullptr;
}

bool CameraAnimator::isEventReceiverEnabled() const
{
    return true;
}

bool CameraAnimator::OnEvent(const SEvent& event)
{
    if (event.EventType != EET_MOUSE_INPUT_EVENT)
        return false;
    const SEvent::SMouseInput& mouse = event.MouseInput;
    switch (mouse.Event) {
    case EMIE_LMOUSE_PRESSED_DOWN: {
        // The host grabs the pointer for the wall window on the UI thread; there
        // is nothing to capture here.
        ISceneNode* picked = nullptr;
        if (m_pSceneManager && m_pSceneManager->getSceneCollisionManager())
            picked = m_pSceneManager->getSceneCollisionManager()->getSceneNodeFromScreenCoordinatesBB(
                core::position2d<s32>(mouse.X, mouse.Y), -1, false);
        m_pPrevious = m_pSelected;
        if (picked && picked->getType() == ESNT_CUBE && picked != m_pSelected) {
            m_pSelected = picked;
        } else {
            if (!m_pCamera)
                return false;  // nothing drawn yet: the press has no effect
            m_fTargetZ = m_fRestZ;
            const f32 cameraX = m_pCamera->getPosition().X;
            if (m_fTargetX != cameraX) {
                Deselect(cameraX);
            } else {
                m_pPrevious = m_pSelected;
                m_pSelected = nullptr;
            }
        }
        m_bDragging = true;
        m_ptLastCursor = core::position2d<s32>(mouse.X, mouse.Y);
        break;
    }
    case EMIE_MOUSE_MOVED:
    case EMIE_LMOUSE_LEFT_UP:
        // Each position is in the same pixels as the press's (the host scales
        // them all alike), so the steps add up to the finger's whole way.
        if (!m_bDragging)
            break;
        if (!m_pSelected)
            DragBy(m_ptLastCursor.X - mouse.X);
        m_ptLastCursor = core::position2d<s32>(mouse.X, mouse.Y);
        if (mouse.Event == EMIE_LMOUSE_LEFT_UP)
            m_bDragging = false;
        break;
    case EMIE_RMOUSE_PRESSED_DOWN:
        m_pPrevious = m_pSelected;
        m_pSelected = nullptr;
        m_fTargetZ = m_fRestZ;
        break;
    case EMIE_MOUSE_WHEEL:
        if (m_pSelected) {
            m_pPrevious = m_pSelected;
            m_pSelected = nullptr;
        }
        m_fTargetZ += mouse.Wheel * kZoomStep;
        if (m_fTargetZ > kZoomNearest)
            m_fTargetZ = kZoomNearest;
        if (m_fTargetZ < kZoomFarthest)
            m_fTargetZ = kZoomFarthest;
        break;
    default: break;
    }
    return false;
}

void CameraAnimator::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || node->getType() != ESNT_CAMERA)
        return;
    auto* camera = static_cast<ICameraSceneNode*>(node);
    m_pCamera = camera;
    core::vector3df p = camera->getPosition();
    core::vector3df t = camera->getTarget();
    const core::vector3df p0 = p;
    const core::vector3df t0 = t;
    bool picturesMoved = false;
    const f32 dt = f32(u32(timeMs - m_nLastTime) / 1000.0);

    if (m_pSelected)
        m_fTargetX = m_pSelected->getPosition().X;

    // Look-at X: like the approach rule, except that it holds still instead of
    // snapping when the step would reach the goal (the camera X snaps instead).
    if (t.X != m_fTargetX) {
        const f32 v = Toward(t.X, m_fTargetX, kLookAtGain);
        if (std::fabs(v * dt) < std::fabs(m_fTargetX - t.X))
            t.X += v * dt;
    }

    // Camera X.
    if (m_fTargetX != p.X) {
        platform::x11::RequestRepaintOfWindowTitled(kPictureInPictureTitle);
        const f32 v = Toward(p.X, t.X, kCameraXYGain);
        if (std::fabs(v * dt) < std::fabs(t.X - p.X))
            p.X += v * dt;
        else
            p.X = m_fTargetX;
    } else {
        p.X = t.X = m_fTargetX;
    }

    // Camera Y follows the selected picture's row, else the wall's middle.
    const f32 goalY = m_pSelected ? m_pSelected->getPosition().Y : 0.0f;
    p.Y = (p.Y != goalY) ? Approach(p.Y, goalY, kCameraXYGain, dt) : goalY;
    t.Y = p.Y;

    // Depth.
    if (m_bDragging)
        m_fTargetZ = m_fRestZ;
    if (m_pSelected)
        m_fTargetZ = kSelectedZ;
    p.Z = Approach(p.Z, m_fTargetZ, kCameraZGain, dt);

    // Bounds.
    if (p.X < kLowestCameraX)
        p.X = t.X = m_fTargetX;
    if (p.X > f32(m_nWallLength))
        p.X = f32(m_nWallLength / 2);

    camera->setPosition(p);
    camera->setTarget(t);

    // The released picture goes back into the wall. The test below is not the
    // approach rule: a frame shorter than the remaining time snaps it home.
    if (m_pPrevious) {
        core::vector3df pos = m_pPrevious->getAbsolutePosition();
        const f32 v = Toward(pos.Z, 0.0f, kReleasedDepthGain);
        const f32 z = pos.Z;
        if ((0.0f - pos.Z) - v * dt < 0.0f)
            pos.Z += v * dt;
        else
            pos.Z = 0.0f;
        picturesMoved |= pos.Z != z;
        m_pPrevious->setPosition(pos);
    }
    // The selected picture comes forward, tested the same way.
    if (m_pSelected) {
        core::vector3df pos = m_pSelected->getAbsolutePosition();
        const f32 v = Toward(pos.Z, kSelectedDepth, kSelectedDepthGain);
        const f32 z = pos.Z;
        if (kSelectedDepth >= pos.Z + v * dt)
            pos.Z += v * dt;
        else
            pos.Z = kSelectedDepth;
        picturesMoved |= pos.Z != z;
        m_pSelected->setPosition(pos);
    }

    m_bMoving = m_bDragging || picturesMoved || p != p0 || t != t0 || p.X != m_fTargetX || p.Z != m_fTargetZ;

    m_nLastTime = timeMs;
}

}  // namespace irr::scene
