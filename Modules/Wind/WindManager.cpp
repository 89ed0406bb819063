#include "Modules/Wind/WindManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Math/AABB.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix
{
namespace
{
WindManager s_WindManager;

constexpr float kPi = 3.1415927f;

// The products and sums in this order: the zones' wind must not drift between builds.
float Pulse(const WindZoneState& zone, const Vector3f& centre, float windTime)
{
    const float phase = windTime * kPi * zone.pulseFrequency + 0.1f * centre.x + 0.1f * centre.z;
    return (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f * zone.pulseMagnitude + 1.0f;
}

// The unit vector of v; false for a zero (or non-finite) length, which has no direction.
inline bool UnitDirection(const Vector3f& v, Vector3f& direction)
{
    const float length = Magnitude(v);
    if (!(length > 0.0f) || !(length <= std::numeric_limits<float>::max()))
        return false;
    direction = v / length;
    return true;
}

// A spherical zone's reach on the box: the fade a (only strictly above 0 counts) and the
// direction from the zone to the point three quarters up the box.
inline bool SphereReach(const WindZoneState& zone, const Vector3f& c, const Vector3f& e, float& fade, Vector3f& direction)
{
    const Vector3f& p = zone.position;
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float outside = std::max(std::fabs(p[axis] - c[axis]) - e[axis], 0.0f);
        squared += outside * outside;
    }
    // A radius of 0 gives an infinite or NaN ratio: never above 0.
    fade = 1.0f - squared / (zone.radius * zone.radius);
    if (!(fade > 0.0f))
        return false;
    const Vector3f target(c.x, c.y + ((c.y + e.y) - (c.y - e.y)) * 0.25f, c.z);
    return UnitDirection(target - p, direction);
}

// Adds one zone's force to xyz and its turbulence to w.
inline void AddZoneWind(const WindZoneState& zone, const Vector3f& centre, const Vector3f& extent, float windTime, Vector4f& sum)
{
    Vector3f direction;
    float fade = 1.0f;
    if (zone.mode == WindZone::kDirectional ? !UnitDirection(zone.forward, direction) : !SphereReach(zone, centre, extent, fade, direction))
        return;
    float pulse = Pulse(zone, centre, windTime);
    if (zone.mode != WindZone::kDirectional)
        pulse = pulse * fade;
    const Vector3f force = direction * zone.windMain * pulse;
    sum.x += force.x;
    sum.y += force.y;
    sum.z += force.z;
    sum.w += zone.windTurbulence * pulse;
}
} // namespace

Vector4f ComputeZoneWind(const WindZoneState& zone, const AABB& bounds, float windTime)
{
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    AddZoneWind(zone, bounds.GetCenter(), bounds.GetExtent(), windTime, sum);
    return sum;
}

float WindManager::GetWindTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds) const { return ComputeWindForce(bounds, GetWindTime()); }

Vector4f WindManager::ComputeWindForce(const AABB& bounds, float windTime) const
{
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3f centre = bounds.GetCenter(), extent = bounds.GetExtent();
    ForEach([&](const WindZone& zone) { AddZoneWind(zone.GetState(), centre, extent, windTime, sum); });
    return sum;
}

void WindManager::ComputeWindForces(const AABB* bounds, Vector4f* forces, size_t count, float windTime) const
{
    for (size_t i = 0; i < count; ++i)
        forces[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Zones in runs of a few at a time, each box summing them in list order.
    constexpr size_t kRun = 16;
    WindZoneState states[kRun];
    size_t read = 0;
    const auto addRun = [&]() {
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f centre = bounds[i].GetCenter(), extent = bounds[i].GetExtent();
            for (size_t z = 0; z < read; ++z)
                AddZoneWind(states[z], centre, extent, windTime, forces[i]);
        }
        read = 0;
    };
    ForEach([&](const WindZone& zone) {
        states[read++] = zone.GetState();
        if (read == kRun)
            addRun();
    });
    if (read > 0)
        addRun();
}

Vector3f WindManager::ComputeWindDirection(const AABB& bounds, int32_t mode) const
{
    Vector3f sum = Vector3f::zero;
    ForEach([&](const WindZone& zone) {
        if (zone.m_Mode != mode)
            return;
        const WindZoneState state = zone.GetState();
        Vector3f direction;
        float fade = 0.0f;
        const bool reaches = state.mode == WindZone::kDirectional
                                 ? UnitDirection(state.forward, direction)
                                 : SphereReach(state, bounds.GetCenter(), bounds.GetExtent(), fade, direction);
        if (reaches)
            sum += direction * state.windMain;
    });
    return sum;
}

WindManager& WindManager::GetInstance() { return s_WindManager; }

size_t WindManager::Count() const { return WindList::GetInstance().Count(); }
} // namespace morix
