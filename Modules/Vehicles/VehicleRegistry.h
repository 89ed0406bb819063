#pragma once
// The process's vehicles: every no-drive vehicle in registration order (its position is its
// vehicle index, which its body keeps), each with its wheel-result record; the list of vehicles
// whose filter words must be re-tagged before the next update (an index is on the list exactly
// when its bit is set); the total wheel count (each vehicle's count rounded up to four); and,
// from scene creation to its release, the raycast buffers, the batch query over them and the
// friction-pairs table of one tyre and one surface type.
//
// The per-step update (UpdateVehicles) re-tags the dirty vehicles' shapes and wheel rays with
// vehicle index + 1 in the upper half of word 2, grows the buffers to total + 32 rays when they
// are short, casts every wheel's suspension ray in one batch and runs the vehicle library with
// the scene's gravity.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "PlatformLayers/PhysicsEngine/Vehicle/PhysicsEngineVehicle.h"

namespace morix
{
class Component;

// The buffers' block: this header, then the raycast results and the hits, capacity of each.
struct VehicleRaycastBuffers
{
    physx::PxRaycastQueryResult* results;
    physx::PxRaycastHit* hits;
    physx::PxBatchQueryPreFilterShader preFilter;
    const void* filterShaderData;
    int32_t filterShaderDataSize;
    int32_t capacity;
};
static_assert(sizeof(VehicleRaycastBuffers) == 40, "the buffers' header");

constexpr uint32_t kVehicleInitialRaycasts = 128;
constexpr uint32_t kVehicleSpareRaycasts = 32;
constexpr uint32_t kVehicleRegistryReserve = 256;

// The vehicle index; adds (wheelCount + 3) & ~3 to the total and puts the index on the dirty list.
int32_t RegisterVehicle(physx::PxVehicleNoDrive* vehicle, uint32_t wheelCount, physx::PxWheelQueryResult* results);
// The total becomes (total - wheelCount) & ~3; the last vehicle moves into the hole (dirty, and
// its body takes the index).
void UnregisterVehicle(int32_t index);
// Puts the index on the dirty list unless its bit is set.
void SetVehicleDirty(int32_t index);

bool VehiclesHaveWork();
// Every wheel result standing on the collider's shape forgets it and is in the air.
void ForgetVehicleCollider(Component& collider);
void UpdateVehicles(float elapsedTime);
void InitializeVehicleSDK();
void InitializeVehicleSystem();
// Frees every vehicle; each wheel's user data (its collider) is handed to forgetWheel first, so
// that no collider keeps pointing at a freed vehicle.
void ShutdownVehicleSystem(void (*forgetWheel)(void* wheelUserData));
void CloseVehicleSDK();

// 0 (no hit) for the ray's own vehicle, a ray without a wheel collider, a trigger, layers or a
// collider pair that ignore each other, or bit 4 of either word 2; else 2 (a blocking hit).
physx::PxQueryHitType::Enum VehicleRaycastPreFilter(physx::PxFilterData queryFilterData, physx::PxFilterData objectFilterData,
                                                    const void* constantBlock, physx::PxU32 constantBlockSize, physx::PxHitFlags& hitFlags);

// What the registry holds now (for the module's callers and tests).
uint32_t GetRegisteredVehicleCount();
physx::PxVehicleNoDrive* GetRegisteredVehicle(int32_t index);
const physx::PxVehicleWheelQueryResult* GetRegisteredWheelResults(int32_t index);
uint32_t GetVehicleTotalWheelCount();
uint32_t GetVehicleRaycastCapacity();
const dynamic_array<int32_t>* GetDirtyVehicles();
bool IsVehicleDirtyBitSet(int32_t index);
uint32_t GetVehicleDirtyBitCapacity();
physx::PxBatchQuery* GetVehicleBatchQuery();
const physx::PxVehicleDrivableSurfaceToTireFrictionPairs* GetVehicleFrictionPairs();
} // namespace morix
