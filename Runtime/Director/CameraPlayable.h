#pragma once
// CameraPlayable: a texture playable whose image comes from a camera. It names the camera by
// instance ID (0 for none), so a destroyed camera is never reached through a stale pointer:
// reading it back resolves the ID again (loading the object when it is not in memory).
//
// Each frame it plays, a camera that resolves and draws into a render texture has that image
// copied into the playable's output, of the same size; a camera drawing to the screen gives none.
//
// Made 16-byte aligned under "Director" like every playable a script creates; it carries no
// script behaviour, so a graph it joins stays native-only.
//
// Threads: main thread.

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Director/TexturePlayable.h"

namespace morix
{
class alignas(16) CameraPlayable : public TexturePlayable
{
public:
    CameraPlayable() = default;

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::CameraPlayable; }

    // Stores the camera's instance ID, 0 for null.
    void SetCamera(const Object* camera);
    // The camera, resolved by its instance ID (loading it when needed); null for 0.
    Object* GetCamera() const;
    InstanceID GetCameraID() const { return m_Camera; }

    // The copy of the camera's target (through the graphics side's record, TexturePlayable.h).
    void ProcessFrame(int32_t callerIndex, const FrameData& frame, void* caller) override;

private:
    InstanceID m_Camera = 0;
};
} // namespace morix
