#pragma once
// FlareLayer (class 124): makes the camera of its game object draw lens flares. While enabled
// and active the camera has a visibility array in the flare registry; enabling it again starts
// every flare hidden, so they fade in.
//
// Threads: main thread only.

#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/Serialization/TransferDeclaration.h"

namespace morix
{
class Camera;
class Matrix4x4f;

class FlareLayer : public Behaviour
{
public:
    explicit FlareLayer(MemoryLabel label);
    ~FlareLayer() override;

    MORIX_DECLARE_TYPE_RECORD();

    void AddToManager() override;
    void RemoveFromManager() override;
};

void RegisterClass_FlareLayer();

// The camera's lens flares when its game object has an enabled FlareLayer: the camera's overlay
// between its halo-and-flare events (Camera/CameraOverlays.h).
void RenderCameraFlares(Camera& camera, const Matrix4x4f& worldToCamera);
} // namespace morix
