/*
 * Makes a stack state current around the render of a lone camera: the scope saves the manager's
 * camera and stack, installs its own state and puts both back on destruction.
 */
#include "Runtime/Rendering/Camera/CameraStackLeast.h"

#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"

namespace morix
{
void CameraStackRenderingState::BeginSingleCamera(Camera& camera)
{
    m_CurrentCamera = camera.GetInstanceID();
    camera.SetCurrentTargetTexture(GetOrCreateIntermediate());
}

CameraStackRenderingState* GetCurrentCameraStackState()
{
    CameraManager* manager = GetCameraManagerPtr();
    return manager != nullptr ? static_cast<CameraStackRenderingState*>(manager->GetCurrentCameraStack()) : nullptr;
}

ScopedCameraStackRendering::ScopedCameraStackRendering(Camera& camera)
{
    CameraManager& manager = GetCameraManager();
    m_SavedCamera = manager.GetCurrentCameraID();
    m_SavedStack = manager.GetCurrentCameraStack();
    manager.SetCurrentCameraAndStack(&camera, &m_State);
    // The manager already points at this state here. The camera's current target texture becomes
    // null, the back buffer, because GetOrCreateIntermediate returns null.
    m_State.BeginSingleCamera(camera);
}

ScopedCameraStackRendering::~ScopedCameraStackRendering()
{
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->RestoreCurrentCameraAndStack(m_SavedCamera, m_SavedStack);
}
} // namespace morix
