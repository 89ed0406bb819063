#pragma once
// FastCooker: the physics manager's second cooking object, set up for cooking speed (cooking
// hint 1, no preprocessing) rather than for the simulation, with the engine's default
// tolerances. Held from the manager's construction to its destruction.
//
// Main thread.

#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"

namespace morix
{
class FastCooker
{
public:
    FastCooker() = default;
    ~FastCooker() { Release(); }
    FastCooker(const FastCooker&) = delete;
    FastCooker& operator=(const FastCooker&) = delete;

    // Drops any held cooking object first; a null foundation leaves none (with a warning).
    void Initialize(physx::PxFoundation* foundation);
    void Release();
    physx::PxCooking* GetCooking() const { return m_Cooking; }

private:
    physx::PxCooking* m_Cooking = nullptr;
};
} // namespace morix
