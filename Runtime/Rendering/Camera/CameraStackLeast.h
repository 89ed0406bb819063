#pragma once
// The camera stack being rendered, in the least form the camera's render needs until camera
// stacks with their intermediate and temporary textures exist: a stack draws straight into
// its cameras' targets (the back buffer), and a camera rendered on its own opens a scope that
// makes it and a fresh stack state current and restores the previous ones at its end.
//
// Threads: main thread only.

#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Camera;
class RenderTexture;

class CameraStackRenderingState
{
public:
    // The texture the current camera draws its scene into; null is the back buffer.
    RenderTexture* GetOrCreateIntermediate() { return nullptr; }
    // Whether the first camera must start from the target's contents (never without
    // intermediates).
    bool FirstCameraKeepsTarget() const { return false; }
    void BeginSingleCamera(Camera& camera);
    InstanceID GetCurrentCameraID() const { return m_CurrentCamera; }

private:
    InstanceID m_CurrentCamera = 0;
};

// The manager's current stack, typed; null while no stack renders.
CameraStackRenderingState* GetCurrentCameraStackState();

class ScopedCameraStackRendering
{
public:
    explicit ScopedCameraStackRendering(Camera& camera);
    ~ScopedCameraStackRendering();
    ScopedCameraStackRendering(const ScopedCameraStackRendering&) = delete;
    ScopedCameraStackRendering& operator=(const ScopedCameraStackRendering&) = delete;

private:
    CameraStackRenderingState m_State;
    InstanceID m_SavedCamera = 0;
    void* m_SavedStack = nullptr;
};
} // namespace morix
