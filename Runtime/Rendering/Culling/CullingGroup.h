#pragma once
// A script's own set of bounding spheres that the engine culls with a camera: per sphere one
// state byte, bit 7 visible and bits 0-6 the distance band (how many of the group's distance
// thresholds from the reference point the sphere lies beyond). Only the target camera's cull
// tests visibility and reports changes; other cameras' culls clear the visible bits. The
// sphere storage is the script's array (16-byte elements, x, y, z, radius), kept alive and in
// place by a strong handle; the group never owns it.
//
// A group is enabled exactly while it sits in the culling-group manager's list
// (CullingGroupManager.h); it enters the list when made.
//
// Threads: main thread only. The manager's jobs write the state bytes of the groups in the
// list during a camera's cull and are waited for before the cull goes on.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Sphere.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"

namespace morix
{
enum CullingGroupState : uint8_t
{
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupBandMask = 0x7f,
};

// Which parts of a sphere's state a query ignores (bits, as scripts pass them).
enum CullingQueryOptions : int32_t
{
    kCullingQueryNormal = 0,
    kCullingQueryIgnoreVisibility = 1,
    kCullingQueryIgnoreDistance = 2,
};

constexpr int32_t kCullingGroupMaxBoundingDistances = 127;

// One change reported to the script side; the array handed over is read 8 bytes per event.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "scripts read one event every 8 bytes");

// One threshold's square four times over, so that four spheres compare in one step.
struct alignas(16) CullingGroupThreshold
{
    float squared[4];
};

class CullingGroup
{
public:
    // Enabled at once (in the manager's list when there is a manager).
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // The group's script object, held by a strong handle (null releases it).
    void SetScriptObject(void* scriptObject);
    void* GetScriptObject() const;

    bool IsEnabled() const { return m_ListIndex != -1; }
    // Appends to or removes from the manager's list; no change when already so.
    void SetEnabled(bool enabled);

    InstanceID GetTargetCamera() const { return m_TargetCamera; }
    void SetTargetCamera(InstanceID camera) { m_TargetCamera = camera; }

    // The script's array: its handle object, the address of element 0 (null for no array)
    // and its length. A new address swaps the held handle; the count becomes the length.
    void SetBoundingSpheres(void* scriptArray, Sphere* spheres, int32_t length);
    // A count beyond the array (or below 0) logs a warning and changes nothing; otherwise
    // the states keep their values and new spheres start at 0 (invisible, band 0).
    void SetBoundingSphereCount(int32_t count);
    // Moves the last sphere, its state and previous state into index and drops one.
    void EraseSwapBack(int32_t index);
    // Null values clear the thresholds. More than 127, or values that fall, log an error and
    // keep the previous thresholds; equal neighbours are accepted.
    void SetBoundingDistances(const float* values, int32_t count);
    // The point clears the reference transform; a transform (0 for none) wins over the point.
    void SetDistanceReferencePoint(const Vector3f& position);
    void SetDistanceReferenceTransform(InstanceID transform) { m_ReferenceTransform = transform; }
    // The reference transform's world position when it can be found, else the point.
    Vector3f ResolveReferencePoint() const;

    // Writes the matching indices of spheres firstIndex.. into result (up to resultLength of
    // them) and returns how many; without result it only counts the matches.
    int32_t QueryIndices(bool visible, int32_t band, CullingQueryOptions options, int32_t* result, int32_t firstIndex,
                         int32_t resultLength) const;
    // Index is below the sphere count (the bindings check it).
    bool IsVisible(int32_t index) const { return (m_States[size_t(index)] & kCullingGroupVisibleBit) != 0; }
    int32_t GetDistance(int32_t index) const { return m_States[size_t(index)] & kCullingGroupBandMask; }

    int32_t GetSphereCount() const { return m_SphereCount; }
    int32_t GetSphereArrayLength() const { return m_SphereArrayLength; }
    Sphere* GetSpheres() const { return m_Spheres; }
    uint8_t* GetStates() { return m_States.data(); }
    uint8_t* GetPreviousStates() { return m_PreviousStates.data(); }
    const CullingGroupThreshold* GetThresholds() const { return m_Thresholds.data(); }
    int32_t GetThresholdCount() const { return static_cast<int32_t>(m_Thresholds.size()); }
    bool IsLastThresholdInfinite() const { return m_LastThresholdInfinite; }

    // The manager's bookkeeping. The serial is unique per group made in this process.
    uint64_t GetSerial() const { return m_Serial; }
    int32_t GetListIndex() const { return m_ListIndex; }
    void SetListIndex(int32_t index) { m_ListIndex = index; }

private:
    uint64_t m_Serial;
    ManagedObjectHandle m_ScriptObject;
    int32_t m_ListIndex = -1;
    InstanceID m_TargetCamera = 0;
    Sphere* m_Spheres = nullptr;
    int32_t m_SphereArrayLength = 0;
    int32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    InstanceID m_ReferenceTransform = 0;
    dynamic_array<CullingGroupThreshold> m_Thresholds;
    bool m_LastThresholdInfinite = false;
    ManagedObjectHandle m_SphereArray;
};
} // namespace morix
