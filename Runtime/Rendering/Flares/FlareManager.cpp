/*
 * Keeps the registry of active flares and, for each registered camera, one visibility value per
 * flare. A flare's handle is its index in m_Entries and also in every camera's values, so the
 * arrays must always have the same length. AddFlare hands out the handle, UpdateFlare fills the
 * slot and RemoveFlare frees it for reuse. The single registry is created on first use and
 * destroyed at runtime cleanup.
 */
#include "Runtime/Rendering/Flares/FlareManager.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Flares/Flare.h"

namespace morix
{
namespace
{
FlareManager* s_FlareManager = nullptr;

// No initialize callback is given, because GetFlareManager creates the registry on demand.
RegisterRuntimeInitializeAndCleanup s_FlareManagerEntry(nullptr, [](void*) { DestroyFlareManager(); }, kRuntimeInitializeOrderDefault);
} // namespace

FlareManager::CameraVisibility::CameraVisibility(Camera* owner) : camera(owner), values(kMemRenderer) {}

FlareManager::FlareManager() : m_Cameras(kMemRenderer), m_Entries(kMemRenderer) {}

// The registry owns the camera records, which AddCamera allocates under the same memory label.
FlareManager::~FlareManager()
{
    for (CameraVisibility* record : m_Cameras)
        MORIX_DELETE(record, kMemRenderer);
}

FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = MORIX_NEW(FlareManager, kMemRenderer);
    return *s_FlareManager;
}

FlareManager* GetFlareManagerPtr() { return s_FlareManager; }

void DestroyFlareManager()
{
    if (s_FlareManager != nullptr)
        MORIX_DELETE(s_FlareManager, kMemRenderer);
    // Lets GetFlareManagerPtr report null afterwards and a later GetFlareManager start afresh.
    s_FlareManager = nullptr;
}

float GetFlareFrameDelta()
{
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager a whole unit of time is reported as the step.
    return time != nullptr ? time->GetDeltaTime() : 1.0f;
}

// Takes the lowest free slot before growing: with slots 0 and 2 in use and 1 free, it returns 1.
int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].used)
            continue;
        m_Entries[i].used = true;
        // The slot's former flare may have left a visibility behind; zero makes the new one start
        // hidden.
        for (CameraVisibility* record : m_Cameras)
            record->values[i] = 0.0f;
        return static_cast<int32_t>(i);
    }
    FlareEntry entry;
    entry.color = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    entry.position = Vector3f(0.0f, 0.0f, 0.0f);
    entry.used = true;
    m_Entries.push_back(entry);
    // Every camera grows along with m_Entries, or the new handle would index past its values.
    for (CameraVisibility* record : m_Cameras)
        record->values.push_back(0.0f);
    return static_cast<int32_t>(m_Entries.size() - 1);
}

void FlareManager::UpdateFlare(int32_t handle, const Flare* flare, Transform* transform, bool directional, const ColorRGBA& color,
                               float brightness, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers)
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[static_cast<size_t>(handle)];
    // This claims the slot again, so a handle must not be updated after RemoveFlare, when it may
    // already belong to another flare.
    entry.used = true;
    entry.flareID = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.transform = transform;
    entry.directional = directional;
    entry.color = color;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::RemoveFlare(int32_t handle)
{
    // The entry is only marked free, since erasing it would shift the handles behind it.
    if (handle >= 0 && static_cast<size_t>(handle) < m_Entries.size())
        m_Entries[static_cast<size_t>(handle)].used = false;
}

FlareManager::CameraVisibility* FlareManager::FindCamera(const Camera* camera)
{
    for (CameraVisibility* record : m_Cameras)
        if (record->camera == camera)
            return record;
    return nullptr;
}

void FlareManager::AddCamera(Camera* camera)
{
    CameraVisibility* record = FindCamera(camera);
    if (record == nullptr)
    {
        record = MORIX_NEW(CameraVisibility, kMemRenderer, camera);
        m_Cameras.push_back(record);
    }
    // Cleared first because resizing alone would keep the old values when a camera is added again.
    record->values.clear();
    record->values.resize_initialized(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera* camera)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        if (m_Cameras[i]->camera != camera)
            continue;
        MORIX_DELETE(m_Cameras[i], kMemRenderer);
        m_Cameras.erase(m_Cameras.begin() + i);
        // One match is enough: AddCamera never makes a second record for a camera.
        return;
    }
}

// Hands out the live array, or null for an unregistered camera. The pointer is dead once
// RemoveCamera deletes the record.
dynamic_array<float>* FlareManager::GetVisibility(const Camera* camera)
{
    CameraVisibility* record = FindCamera(camera);
    return record != nullptr ? &record->values : nullptr;
}

Material* FlareManager::GetMaterial() const { return PPtr<Material>::FromInstanceID(m_Material).Get(); }
} // namespace morix
