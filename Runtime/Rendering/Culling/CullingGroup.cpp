/*
 * Keeps a script's sphere set ready for camera culls: a current and a previous state byte per
 * sphere, the squared distance thresholds and the point they are measured from. Setters that
 * refuse their input log it and leave the group as it was. The state bytes are only sized and
 * moved here; the culling-group manager's jobs compute them, and queries read what the last cull
 * left.
 */
#include "Runtime/Rendering/Culling/CullingGroup.h"

#include <algorithm>
#include <cfloat>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Culling/CullingGroupManager.h"

namespace morix
{
namespace
{
uint64_t s_NextSerial = 1;
} // namespace

CullingGroup::CullingGroup()
    : m_Serial(s_NextSerial++)
    , m_States(kMemDynamicArray)
    , m_PreviousStates(kMemDynamicArray)
    , m_Thresholds(kMemDynamicArray)
{
    SetEnabled(true);
}

CullingGroup::~CullingGroup()
{
    // Leaves the manager's list before the members go, or the next cull would follow a dangling
    // pointer.
    SetEnabled(false);
    ManagedObjectHandle::Release(m_ScriptObject);
    ManagedObjectHandle::Release(m_SphereArray);
}

void CullingGroup::SetScriptObject(void* scriptObject)
{
    ManagedObjectHandle::Release(m_ScriptObject);
    if (scriptObject != nullptr)
        ManagedObjectHandle::AcquireStrong(m_ScriptObject, scriptObject);
}

void* CullingGroup::GetScriptObject() const { return ManagedObjectHandle::GetScriptObject(m_ScriptObject); }

// Without a manager, enabling does nothing and the group stays disabled, since the list index is
// the only record of the state; a later call can still add it.
void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    CullingGroupManager* manager = GetCullingGroupManagerPtr();
    if (enabled)
    {
        if (manager != nullptr)
            manager->Add(*this);
    }
    else if (manager != nullptr)
        manager->Remove(*this);
    else
        m_ListIndex = -1;
}

void CullingGroup::SetBoundingSpheres(void* scriptArray, Sphere* spheres, int32_t length)
{
    if (spheres != m_Spheres)
    {
        ManagedObjectHandle::Release(m_SphereArray);
        // Pinned: the collector must not move the storage the jobs read.
        if (scriptArray != nullptr)
            ManagedObjectHandle::AcquireStrong(m_SphereArray, scriptArray);
    }
    m_Spheres = spheres;
    // Set before the count, which is checked against it. A null address gives length 0 and
    // therefore count 0.
    m_SphereArrayLength = spheres != nullptr ? std::max(length, 0) : 0;
    SetBoundingSphereCount(m_SphereArrayLength);
}

void CullingGroup::SetBoundingSphereCount(int32_t count)
{
    if (count < 0 || count > m_SphereArrayLength)
    {
        MORIX_LOG_WARNING("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    m_States.resize_initialized(size_t(count), 0);
    m_PreviousStates.resize_initialized(size_t(count), 0);
    m_SphereCount = count;
}

void CullingGroup::EraseSwapBack(int32_t index)
{
    // The unsigned compare also refuses negative indices: -1 becomes 4294967295.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_SphereCount))
    {
        MORIX_LOG_ERROR("CullingGroup index is out of bounds");
        return;
    }
    // The decremented count is both the index of the last sphere and the new size: with 5 spheres
    // and index 1, element 4 moves to 1 and 4 remain. The sphere move writes into the script's own
    // array, whose length does not change.
    const int32_t last = --m_SphereCount;
    m_States[size_t(index)] = m_States[size_t(last)];
    m_PreviousStates[size_t(index)] = m_PreviousStates[size_t(last)];
    m_Spheres[index] = m_Spheres[last];
    m_States.resize_uninitialized(size_t(last));
    m_PreviousStates.resize_uninitialized(size_t(last));
}

void CullingGroup::SetBoundingDistances(const float* values, int32_t count)
{
    if (values == nullptr || count <= 0)
    {
        m_Thresholds.clear();
        m_LastThresholdInfinite = false;
        return;
    }
    if (count > kCullingGroupMaxBoundingDistances)
    {
        MORIX_LOG_ERROR("CullingGroup only supports a maximum of %i bounding distances.", kCullingGroupMaxBoundingDistances);
        return;
    }
    for (int32_t i = 1; i < count; ++i)
    {
        if (values[i - 1] > values[i])
        {
            MORIX_LOG_ERROR("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    }
    // Reached only after all checks, so a refused call keeps the old thresholds whole.
    m_Thresholds.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const float squared = values[i] * values[i];
        std::fill(m_Thresholds[size_t(i)].squared, m_Thresholds[size_t(i)].squared + 4, squared);
    }
    // True only for infinity. No sphere lies beyond such a threshold, so the manager then applies
    // no distance cut to visibility.
    m_LastThresholdInfinite = values[count - 1] > FLT_MAX;
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& position)
{
    m_ReferencePoint = position;
    m_ReferenceTransform = 0;
}

Vector3f CullingGroup::ResolveReferencePoint() const
{
    // Looked up on each call because the transform may be gone by now; the type check guards the
    // cast, since an instance ID can name another kind of object.
    if (m_ReferenceTransform != 0)
    {
        Object* object = DereferenceInstanceID(m_ReferenceTransform);
        if (object != nullptr && object->IsDerivedFrom(Transform::GetStaticTypeRecord()))
            return static_cast<Transform*>(object)->GetPosition();
    }
    return m_ReferencePoint;
}

int32_t CullingGroup::QueryIndices(bool visible, int32_t band, CullingQueryOptions options, int32_t* result, int32_t firstIndex,
                                   int32_t resultLength) const
{
    int64_t end = m_SphereCount;
    // The result length limits the spheres examined, not the matches, so the writes cannot overrun
    // it. With 12 spheres, first index 10 and length 4, only 10 and 11 are examined. The 64-bit
    // sum cannot overflow.
    if (result != nullptr)
        end = std::min<int64_t>(end, int64_t(firstIndex) + std::max(resultLength, 0));
    const bool ignoreVisibility = (options & kCullingQueryIgnoreVisibility) != 0;
    const bool ignoreBand = (options & kCullingQueryIgnoreDistance) != 0;
    int32_t found = 0;
    for (int64_t i = std::max(firstIndex, 0); i < end; ++i)
    {
        const uint8_t state = m_States[size_t(i)];
        const bool visibleMatches = ignoreVisibility || ((state & kCullingGroupVisibleBit) != 0) == visible;
        const bool bandMatches = ignoreBand || (state & kCullingGroupBandMask) == band;
        if (!visibleMatches || !bandMatches)
            continue;
        if (result != nullptr)
            result[found] = static_cast<int32_t>(i);
        ++found;
    }
    return found;
}
} // namespace morix
