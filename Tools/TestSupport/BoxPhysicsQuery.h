#pragma once
// A 3D physics query interface of the tests' own: rays against a list of boxes, each on a layer,
// and the rays it was asked, installed in the PhysicsQuery slot for the fixture's life. The
// boxes and the record are read from job threads while the test's main thread waits.
//
//     test::BoxPhysicsQuery physics;
//     physics.boxes.push_back({Vector3f(-1, -1, 4), Vector3f(1, 1, 5), 0});

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"

namespace morix::test
{
class BoxPhysicsQuery
{
public:
    struct Box
    {
        Vector3f min;
        Vector3f max;
        int layer = 0;
    };
    struct Ray
    {
        PhysicsRay ray;
        int32_t layerMask = 0;
        float maxDistance = 0.0f;
    };

    BoxPhysicsQuery()
    {
        s_Current = this;
        SetPhysicsQueryInterface(&s_Interface);
    }
    ~BoxPhysicsQuery()
    {
        SetPhysicsQueryInterface(nullptr);
        s_Current = nullptr;
    }
    BoxPhysicsQuery(const BoxPhysicsQuery&) = delete;
    BoxPhysicsQuery& operator=(const BoxPhysicsQuery&) = delete;

    std::vector<Box> boxes;
    std::vector<Ray> rays;

private:
    static bool Raycast(const PhysicsRay& ray, int32_t layerMask, PhysicsTriggerOption, PhysicsRayHit& hit, float maxDistance)
    {
        BoxPhysicsQuery& self = *s_Current;
        std::lock_guard<std::mutex> lock(self.m_Lock);
        self.rays.push_back(Ray{ray, layerMask, maxDistance});
        for (const Box& box : self.boxes)
        {
            if ((layerMask & (1 << box.layer)) == 0)
                continue;
            // The slab test.
            float near = 0.0f;
            float far = maxDistance;
            const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
            const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
            const float low[3] = {box.min.x, box.min.y, box.min.z};
            const float high[3] = {box.max.x, box.max.y, box.max.z};
            bool misses = false;
            for (int axis = 0; axis < 3 && !misses; ++axis)
            {
                if (std::fabs(direction[axis]) < 1e-12f)
                {
                    misses = origin[axis] < low[axis] || origin[axis] > high[axis];
                    continue;
                }
                float t0 = (low[axis] - origin[axis]) / direction[axis];
                float t1 = (high[axis] - origin[axis]) / direction[axis];
                if (t0 > t1)
                    std::swap(t0, t1);
                near = std::max(near, t0);
                far = std::min(far, t1);
                misses = near > far;
            }
            if (!misses)
            {
                hit.distance = near;
                hit.point = ray.origin + ray.direction * near;
                return true;
            }
        }
        return false;
    }

    std::mutex m_Lock;
    static inline BoxPhysicsQuery* s_Current = nullptr;
    static inline const PhysicsQueryModuleInterface s_Interface{.Raycast = &BoxPhysicsQuery::Raycast};
};
} // namespace morix::test
