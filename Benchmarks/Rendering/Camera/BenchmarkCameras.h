#pragma once

// Switches off the program's other enabled cameras while it lives, so that a drawing
// benchmark's RenderCameras draws its own camera alone. Used from the benchmark thread only.

#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"

namespace morix::benchmarks
{
class OtherCamerasOff
{
public:
    OtherCamerasOff()
    {
        CameraManager& manager = GetCameraManager();
        manager.FlushPendingChanges();
        for (const dynamic_array<InstanceID>* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
            for (InstanceID id : *list)
                if (Camera* camera = static_cast<Camera*>(GetInstanceIDMap()->Find(id)))
                    m_Off.push_back(camera);
        for (Camera* camera : m_Off)
            camera->SetEnabled(false);
        manager.FlushPendingChanges();
    }
    ~OtherCamerasOff()
    {
        for (Camera* camera : m_Off)
            camera->SetEnabled(true);
        GetCameraManager().FlushPendingChanges();
    }
    OtherCamerasOff(const OtherCamerasOff&) = delete;
    OtherCamerasOff& operator=(const OtherCamerasOff&) = delete;

private:
    std::vector<Camera*> m_Off;
};
} // namespace morix::benchmarks
