#pragma once
// The wind queries over the wind list (WindList.h), oldest zone first. Main thread only.
//
// The queries read every zone's transform and fields afresh (nothing is cached):
//   ComputeWindForce(bounds)       the pulsing wind on a box: xyz the summed force, w the
//                                  summed turbulence, at the wind time (GetWindTime)
//   ComputeWindDirection(bounds, mode)  the summed main directions (times "m_WindMain") of the
//                                  zones whose mode equals mode exactly: no pulse, no fading
// A spherical zone acts on a box only while 1 - (squared distance to the box) / radius^2 is
// above 0, along the direction from the zone to a point three quarters up the box; a zone
// standing exactly on that point has no direction and adds nothing.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector4.h"

#include "Modules/Wind/WindList.h"
#include "Modules/Wind/WindZone.h"

namespace morix
{
struct AABB;

// One zone's wind on a box at a wind time: xyz the force, w the turbulence.
Vector4f ComputeZoneWind(const WindZoneState& zone, const AABB& bounds, float windTime);

class WindManager
{
public:
    static WindManager& GetInstance();

    // Calls visit(zone) for every zone of the wind list, oldest first.
    template<class Visit>
    void ForEach(Visit&& visit) const
    {
        WindList::GetInstance().ForEach(static_cast<Visit&&>(visit));
    }
    size_t Count() const;

    Vector4f ComputeWindForce(const AABB& bounds) const;
    // The same at a given wind time (seconds).
    Vector4f ComputeWindForce(const AABB& bounds, float windTime) const;
    // The force on each of count boxes in one query (each zone's transform read once), equal
    // bit for bit to ComputeWindForce of each.
    void ComputeWindForces(const AABB* bounds, Vector4f* forces, size_t count, float windTime) const;
    Vector3f ComputeWindDirection(const AABB& bounds, int32_t mode) const;
    // The time manager's time since the level was loaded (time plus level-load offset, added
    // in double precision) as float; 0 without a time manager.
    static float GetWindTime();
};
} // namespace morix
