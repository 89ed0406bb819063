/*
 * Keeps the no-drive vehicles in an array whose positions serve as vehicle indices, and steps them
 * through the PhysX vehicle library. RegisterVehicle appends and UnregisterVehicle fills the hole
 * with the last entry; both mark an index whose tag is stale, so that UpdateVehicles rewrites the
 * filter words before it casts rays. VehicleRaycastPreFilter reads the tag back to drop hits on
 * the ray's own vehicle. The state is file-level: the registry, the raycast buffers, the batch
 * query and the friction table. ShutdownVehicleSystem must come before CloseVehicleSDK, which
 * deletes the registry without freeing the vehicles in it.
 */
#include "Modules/Vehicles/VehicleRegistry.h"

#include <algorithm>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
// A shift: the tag fills bits 16 to 31 of word 2. The constant below it has the same value but is
// a mask, for bit 4 in the lower half, so the two never overlap.
constexpr uint32_t kVehicleTagShift = 16;
constexpr uint32_t kCollisionsOffBit = 16;
constexpr physx::PxU32 kShapeBatch = 8;

// vehicles and wheelResults run in parallel: entry i of both belongs to vehicle i. The library
// receives both data pointers with a single count, so the arrays must grow, move and shrink
// together.
struct VehicleRegistryState
{
    dynamic_array<physx::PxVehicleNoDrive*> vehicles{kMemPhysics};
    dynamic_array<physx::PxVehicleWheelQueryResult> wheelResults{kMemPhysics};
    dynamic_array<int32_t> dirty{kMemPhysics};
    dynamic_array<uint32_t> dirtyBits{kMemDefault};
};

// The registry lives in static storage; its containers are made on first use and freed with the
// vehicle library.
VehicleRegistryState* s_Registry = nullptr;
// Stays a multiple of four, because registration adds rounded counts and removal masks the low two
// bits. UpdateVehicles compares it with the ray capacity.
uint32_t s_TotalWheelCount = 0;
VehicleRaycastBuffers* s_Buffers = nullptr;
physx::PxBatchQuery* s_BatchQuery = nullptr;
physx::PxVehicleDrivableSurfaceToTireFrictionPairs* s_FrictionPairs = nullptr;

// Creates the registry for the first caller that needs to write. Code that only reads tests
// s_Registry instead, so that a query doesn't allocate.
VehicleRegistryState& Registry()
{
    if (s_Registry == nullptr)
        s_Registry = MORIX_NEW(VehicleRegistryState, kMemPhysics);
    return *s_Registry;
}

// The library handles wheels in blocks of four. Adding 3 and clearing the low two bits rounds up:
// 4 stays 4, 5 becomes 8 and 0 stays 0.
uint32_t RoundedWheels(uint32_t count) { return (count + 3) & ~3u; }

// Index 70 is bit 6 of word 2 (70 = 2 * 32 + 6). An index past the stored words counts as clean.
bool DirtyBit(const VehicleRegistryState& registry, int32_t index)
{
    const uint32_t word = static_cast<uint32_t>(index) >> 5;
    return word < registry.dirtyBits.size() && (registry.dirtyBits[word] & (1u << (index & 31))) != 0;
}

// Setting a bit past the end grows the words with zeros. Clearing one there returns early, because
// a missing word already reads as clear. The index must not be negative.
void SetDirtyBit(VehicleRegistryState& registry, int32_t index, bool set)
{
    const uint32_t word = static_cast<uint32_t>(index) >> 5;
    if (word >= registry.dirtyBits.size())
    {
        if (!set)
            return;
        registry.dirtyBits.resize_initialized(word + 1, 0u);
    }
    if (set)
        registry.dirtyBits[word] |= 1u << (index & 31);
    else
        registry.dirtyBits[word] &= ~(1u << (index & 31));
}

// The query goes first because its descriptor points into the buffers' memory. Both pointers end
// as null, so a second call does nothing.
void FreeRaycastBuffers()
{
    if (s_BatchQuery != nullptr)
        s_BatchQuery->release();
    s_BatchQuery = nullptr;
    if (s_Buffers != nullptr)
        MORIX_FREE(kMemPhysics, s_Buffers);
    s_Buffers = nullptr;
}

// The block of header, results and hits for the capacity; the sizes are the layer's records.
bool AllocateRaycastBuffers(uint32_t capacity)
{
    // One allocation holds the header and both arrays, so a single free in FreeRaycastBuffers
    // releases all of it.
    const size_t bytes = sizeof(VehicleRaycastBuffers) + (sizeof(physx::PxRaycastQueryResult) + sizeof(physx::PxRaycastHit)) * capacity;
    void* block = MORIX_MALLOC(kMemPhysics, bytes);
    if (block == nullptr)
        return false;
    auto* buffers = static_cast<VehicleRaycastBuffers*>(block);
    auto* results = reinterpret_cast<physx::PxRaycastQueryResult*>(static_cast<uint8_t*>(block) + sizeof(VehicleRaycastBuffers));
    auto* hits = reinterpret_cast<physx::PxRaycastHit*>(results + capacity);
    // The block is raw memory, so each record is constructed in place before the query can use it.
    for (uint32_t i = 0; i < capacity; ++i)
    {
        new (results + i) physx::PxRaycastQueryResult();
        new (hits + i) physx::PxRaycastHit();
    }
    buffers->results = results;
    buffers->hits = hits;
    buffers->preFilter = &VehicleRaycastPreFilter;
    buffers->filterShaderData = nullptr;
    buffers->filterShaderDataSize = 0;
    buffers->capacity = static_cast<int32_t>(capacity);
    s_Buffers = buffers;
    return true;
}

// Without a scene or buffers s_BatchQuery stays null, and UpdateVehicles then stops before
// casting.
void CreateBatchQuery()
{
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || s_Buffers == nullptr)
        return;
    physx::PxBatchQueryDesc desc;
    desc.queryMemory.userRaycastResultBuffer = s_Buffers->results;
    desc.queryMemory.userRaycastTouchBuffer = s_Buffers->hits;
    desc.queryMemory.raycastResultBufferSize = static_cast<physx::PxU32>(s_Buffers->capacity);
    desc.queryMemory.raycastTouchBufferSize = static_cast<physx::PxU32>(s_Buffers->capacity);
    desc.preFilterShader = s_Buffers->preFilter;
    desc.filterShaderData = nullptr;
    desc.filterShaderDataSize = 0;
    s_BatchQuery = scene->createBatchQuery(desc);
}

// Replaces the tag and keeps the lower 16 bits. Index 2 with word 2 at 0x10 gives 0x30010. The
// index is stored plus one, so that 0 can mean no vehicle.
physx::PxU32 Tagged(physx::PxU32 word2, int32_t index)
{
    return (word2 & 0xFFFFu) | (static_cast<physx::PxU32>(index + 1) << kVehicleTagShift);
}

// The tag goes on both sides of the pre-filter's comparison: on the actor's shapes, which rays may
// hit, and on the filter data of the wheels' own rays.
void RetagVehicle(physx::PxVehicleNoDrive& vehicle, int32_t index)
{
    if (physx::PxRigidDynamic* actor = vehicle.getRigidDynamicActor())
    {
        physx::PxShape* shapes[kShapeBatch];
        const physx::PxU32 count = actor->getNbShapes();
        // Shapes are fetched through a fixed array, eight at a time: 20 shapes take passes
        // starting at 0, 8 and 16, the last of which returns four.
        for (physx::PxU32 start = 0; start < count; start += kShapeBatch)
        {
            const physx::PxU32 got = actor->getShapes(shapes, kShapeBatch, start);
            for (physx::PxU32 i = 0; i < got; ++i)
            {
                physx::PxFilterData data = shapes[i]->getQueryFilterData();
                data.word2 = Tagged(data.word2, index);
                shapes[i]->setQueryFilterData(data);
            }
        }
    }
    physx::PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    for (physx::PxU32 wheel = 0; wheel < sim.getNbWheels(); ++wheel)
    {
        physx::PxFilterData data = sim.getSceneQueryFilterData(wheel);
        data.word2 = Tagged(data.word2, index);
        sim.setSceneQueryFilterData(wheel, data);
    }
}
} // namespace

// The new index is the size before the push. The results block isn't copied: the record points at
// the caller's memory, which must outlive the entry. The vehicle starts dirty, so its filter words
// get the tag at the next update.
int32_t RegisterVehicle(physx::PxVehicleNoDrive* vehicle, uint32_t wheelCount, physx::PxWheelQueryResult* results)
{
    VehicleRegistryState& registry = Registry();
    s_TotalWheelCount += RoundedWheels(wheelCount);
    const int32_t index = static_cast<int32_t>(registry.vehicles.size());
    registry.vehicles.push_back(vehicle);
    physx::PxVehicleWheelQueryResult record;
    record.wheelQueryResults = results;
    record.nbWheelQueryResults = wheelCount;
    registry.wheelResults.push_back(record);
    SetVehicleDirty(index);
    return index;
}

void UnregisterVehicle(int32_t index)
{
    if (s_Registry == nullptr || index < 0 || static_cast<size_t>(index) >= s_Registry->vehicles.size())
        return;
    VehicleRegistryState& registry = *s_Registry;
    // The total is a multiple of four, so subtracting the unrounded count and masking equals
    // subtracting the rounded one: 12 with a vehicle of 5 wheels gives 7, then 4, which is 12 - 8.
    s_TotalWheelCount = (s_TotalWheelCount - registry.wheelResults[index].nbWheelQueryResults) & ~3u;
    const int32_t last = static_cast<int32_t>(registry.vehicles.size()) - 1;
    // Filling the hole with the last entry avoids shifting the others, so just one vehicle changes
    // its index. Its filter words still carry the old tag, hence the dirty mark.
    if (index != last)
    {
        registry.vehicles[index] = registry.vehicles[last];
        registry.wheelResults[index] = registry.wheelResults[last];
        SetVehicleDirty(index);
        physx::PxRigidDynamic* actor = registry.vehicles[index]->getRigidDynamicActor();
        // The body is found through the actor's user data. It keeps its vehicle and results block
        // and takes only the new index, which it needs for later lookups and for its own removal.
        if (auto* body = actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr)
            body->SetVehicle(body->GetVehicle(), body->GetVehicleWheelResults(), index);
        registry.vehicles[last] = nullptr;
        registry.wheelResults[last] = physx::PxVehicleWheelQueryResult();
    }
    // Position last is about to vanish, so its mark goes from both the bit and the list. A moved
    // vehicle was already marked under its new index.
    if (DirtyBit(registry, last))
    {
        SetDirtyBit(registry, last, false);
        registry.dirty.erase(std::remove(registry.dirty.begin(), registry.dirty.end(), last), registry.dirty.end());
    }
    registry.vehicles.pop_back();
    registry.wheelResults.pop_back();
}

// The bit makes the duplicate test constant-time, so a vehicle marked several times between
// updates is listed once. Negative indices, as held by a body without a vehicle, are ignored.
void SetVehicleDirty(int32_t index)
{
    if (index < 0)
        return;
    VehicleRegistryState& registry = Registry();
    if (DirtyBit(registry, index))
        return;
    SetDirtyBit(registry, index, true);
    registry.dirty.push_back(index);
}

bool VehiclesHaveWork() { return s_Registry != nullptr && (!s_Registry->dirty.empty() || !s_Registry->vehicles.empty()); }

// The component must be a Collider, as the cast is unchecked. Shapes are compared by address, so
// this has to run while the collider still has its shape.
void ForgetVehicleCollider(Component& component)
{
    if (s_Registry == nullptr)
        return;
    const physx::PxShape* shape = static_cast<Collider&>(component).GetShape();
    if (shape == nullptr)
        return;
    for (size_t v = 0; v < s_Registry->vehicles.size(); ++v)
    {
        physx::PxVehicleWheelQueryResult& record = s_Registry->wheelResults[v];
        for (physx::PxU32 w = 0; w < record.nbWheelQueryResults && record.wheelQueryResults != nullptr; ++w)
        {
            physx::PxWheelQueryResult& result = record.wheelQueryResults[w];
            if (result.tireContactShape != shape)
                continue;
            // WheelCollider::GetGroundHit follows this pointer to the shape's user data, so it
            // must not outlive the shape.
            result.tireContactShape = nullptr;
            result.tireContactActor = nullptr;
            result.isInAir = true;
        }
        // The vehicle's own record of each wheel's ray also names the shape it hit. It is replaced
        // by a default record.
        if (physx::PxVehicleNoDrive* vehicle = s_Registry->vehicles[v])
            for (physx::PxU32 w = 0; w < vehicle->getNbWheels(); ++w)
                if (vehicle->wheelRay(w).hitShape == shape)
                    vehicle->wheelRay(w) = physx::PxVehicleNoDrive::WheelRay();
    }
}

// The order matters: tags are refreshed first because the pre-filter reads them during the cast,
// then the buffers are sized, the rays cast and the vehicles stepped from the ray results.
void UpdateVehicles(float elapsedTime)
{
    VehicleRegistryState& registry = Registry();
    for (int32_t index : registry.dirty)
    {
        if (!DirtyBit(registry, index))
            continue;
        SetDirtyBit(registry, index, false);
        // An index beyond the array, or one whose entry is null, is dropped without tagging.
        if (static_cast<size_t>(index) < registry.vehicles.size() && registry.vehicles[index] != nullptr)
            RetagVehicle(*registry.vehicles[index], index);
    }
    registry.dirty.clear();
    std::fill(registry.dirtyBits.begin(), registry.dirtyBits.end(), 0u);

    // Equal counts still fit. A total of 132 against 128 makes a new block of 132 + 32 = 164 rays,
    // so the next few wheels cause no reallocation. The query is rebuilt too, since it refers to
    // the old block.
    if (s_Buffers == nullptr || static_cast<uint32_t>(s_Buffers->capacity) < s_TotalWheelCount)
    {
        FreeRaycastBuffers();
        if (!AllocateRaycastBuffers(s_TotalWheelCount + kVehicleSpareRaycasts))
            return;
        CreateBatchQuery();
    }
    if (registry.vehicles.empty())
        return;
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || s_BatchQuery == nullptr || s_FrictionPairs == nullptr)
        return;
    const physx::PxU32 count = static_cast<physx::PxU32>(registry.vehicles.size());
    // The library is told the full capacity, spare rays included. Its results land in the buffer
    // that the query's descriptor names.
    physx::PxVehicleSuspensionRaycasts(s_BatchQuery, count, registry.vehicles.data(), static_cast<physx::PxU32>(s_Buffers->capacity),
                                       s_Buffers->results, nullptr);
    // Fills each vehicle's wheel-result record, which is what the wheel colliders read for ground
    // contact, slip and pose until the next step.
    physx::PxVehicleUpdates(elapsedTime, scene->getGravity(), *s_FrictionPairs, count, registry.vehicles.data(),
                            registry.wheelResults.data(), nullptr);
}

void InitializeVehicleSDK()
{
    // Physics start-up and an interface made after it may both ask; the library starts once.
    if (physx::PxPhysics* sdk = GetPhysicsSDK(); sdk != nullptr && !physx::PxIsVehicleSDKInitialized())
        physx::PxInitVehicleSDK(*sdk, nullptr);
}

// Readies the per-scene state and can run again: old buffers, query and friction table are
// released before new ones are made. A scene should exist by now, or no batch query is created.
void InitializeVehicleSystem()
{
    VehicleRegistryState& registry = Registry();
    registry.vehicles.reserve(kVehicleRegistryReserve);
    registry.wheelResults.reserve(kVehicleRegistryReserve);
    registry.dirty.reserve(kVehicleRegistryReserve);
    // 256 indices need 8 words of 32 bits. Words that are already there keep their bits.
    if (registry.dirtyBits.size() < kVehicleRegistryReserve / 32)
        registry.dirtyBits.resize_initialized(kVehicleRegistryReserve / 32, 0u);
    s_TotalWheelCount = 0;
    FreeRaycastBuffers();
    if (AllocateRaycastBuffers(kVehicleInitialRaycasts))
        CreateBatchQuery();
    if (s_FrictionPairs != nullptr)
        s_FrictionPairs->release();
    // One tyre type by one surface type. SetupWheel gives each wheel tyre type 0, the only valid
    // row.
    s_FrictionPairs = physx::PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    if (s_FrictionPairs != nullptr)
    {
        const physx::PxMaterial* materials[1] = {nullptr};
        const physx::PxU32 types[1] = {0};
        s_FrictionPairs->setup(1, 1, materials, types);
    }
}

// Expects the actors and bodies to be alive still, because it reaches them through the vehicles.
// The registry object stays, emptied, until CloseVehicleSDK.
void ShutdownVehicleSystem(void (*forgetWheel)(void* wheelUserData))
{
    FreeRaycastBuffers();
    if (s_FrictionPairs != nullptr)
        s_FrictionPairs->release();
    s_FrictionPairs = nullptr;
    if (s_Registry != nullptr)
    {
        for (physx::PxVehicleNoDrive* vehicle : s_Registry->vehicles)
        {
            if (vehicle == nullptr)
                continue;
            // Bodies and wheels still on it forget it, so none points at freed memory.
            for (physx::PxU32 wheel = 0; wheel < vehicle->getNbWheels(); ++wheel)
                if (void* collider = vehicle->mWheelsDynData.getUserData(wheel); collider != nullptr && forgetWheel != nullptr)
                    forgetWheel(collider);
            if (physx::PxRigidDynamic* actor = vehicle->getRigidDynamicActor())
                if (auto* body = static_cast<Rigidbody*>(actor->userData); body != nullptr && body->GetVehicle() == vehicle)
                    body->SetVehicle(nullptr, body->GetVehicleWheelResults(), -1);
            // Comes last for each vehicle, since the steps above read its wheels and actor. The
            // wheel-result block isn't freed here; the body keeps the pointer to it.
            vehicle->free();
        }
        s_Registry->vehicles.clear();
        s_Registry->wheelResults.clear();
        s_Registry->dirty.clear();
        s_Registry->dirtyBits.clear();
        s_Registry->dirtyBits.shrink_to_fit();
    }
    s_TotalWheelCount = 0;
}

// Frees the registry with its containers, then closes the library. The vehicles must have been
// freed by then.
void CloseVehicleSDK()
{
    MORIX_DELETE(s_Registry, kMemPhysics);
    s_Registry = nullptr;
    physx::PxCloseVehicleSDK(nullptr);
}

physx::PxQueryHitType::Enum VehicleRaycastPreFilter(physx::PxFilterData queryFilterData, physx::PxFilterData objectFilterData, const void*,
                                                    physx::PxU32, physx::PxHitFlags&)
{
    // Tag 0 means untagged, so it must not count as a match: otherwise an untagged ray would pass
    // through each untagged shape.
    const physx::PxU32 ownTag = queryFilterData.word2 >> kVehicleTagShift;
    if (ownTag != 0 && ownTag == (objectFilterData.word2 >> kVehicleTagShift))
        return physx::PxQueryHitType::eNONE;
    // Words 1 and 3 are the two halves of the wheel collider's address. Both are zero for a slot
    // that WheelCollider::Cleanup has given up. The test also has to precede the use of wheel
    // below, which has no null check.
    if (queryFilterData.word1 == 0 && queryFilterData.word3 == 0)
        return physx::PxQueryHitType::eNONE;
    const Collider* wheel = Collider::ColliderFromFilterWords(queryFilterData.word1, queryFilterData.word3);
    const Collider* other = Collider::ColliderFromFilterWords(objectFilterData.word1, objectFilterData.word3);
    if (other != nullptr && other->SupportsIsTrigger() && other->GetIsTrigger())
        return physx::PxQueryHitType::eNONE;
    // Layers sit in the low 8 bits of word 0. Without a manager no layer pair is ignored.
    const PhysicsManager* manager = GetPhysicsManager();
    const bool layersIgnore = manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int32_t>(queryFilterData.word0 & 0xFFu),
                                                                                     static_cast<int32_t>(objectFilterData.word0 & 0xFFu));
    const bool pairIgnored = other != nullptr && wheel->IsIgnoringCollision(*other);
    if ((queryFilterData.word2 & kCollisionsOffBit) != 0 || (objectFilterData.word2 & kCollisionsOffBit) != 0 || pairIgnored ||
        layersIgnore)
        return physx::PxQueryHitType::eNONE;
    return physx::PxQueryHitType::eBLOCK;
}

uint32_t GetRegisteredVehicleCount() { return s_Registry != nullptr ? static_cast<uint32_t>(s_Registry->vehicles.size()) : 0; }

// Gives null for an index out of range, -1 included.
physx::PxVehicleNoDrive* GetRegisteredVehicle(int32_t index)
{
    return s_Registry != nullptr && index >= 0 && static_cast<size_t>(index) < s_Registry->vehicles.size() ? s_Registry->vehicles[index]
                                                                                                           : nullptr;
}

// The pointer leads into the array itself, so registering or removing a vehicle can invalidate it.
// Fetch it anew for each use.
const physx::PxVehicleWheelQueryResult* GetRegisteredWheelResults(int32_t index)
{
    return s_Registry != nullptr && index >= 0 && static_cast<size_t>(index) < s_Registry->wheelResults.size()
               ? &s_Registry->wheelResults[index]
               : nullptr;
}

uint32_t GetVehicleTotalWheelCount() { return s_TotalWheelCount; }

uint32_t GetVehicleRaycastCapacity() { return s_Buffers != nullptr ? static_cast<uint32_t>(s_Buffers->capacity) : 0; }

// This is the live list, not a copy: UpdateVehicles empties it.
const dynamic_array<int32_t>* GetDirtyVehicles() { return s_Registry != nullptr ? &s_Registry->dirty : nullptr; }

bool IsVehicleDirtyBitSet(int32_t index) { return s_Registry != nullptr && index >= 0 && DirtyBit(*s_Registry, index); }

// Counted in bits, so 8 words give 256.
uint32_t GetVehicleDirtyBitCapacity() { return s_Registry != nullptr ? static_cast<uint32_t>(s_Registry->dirtyBits.size() * 32) : 0; }

physx::PxBatchQuery* GetVehicleBatchQuery() { return s_BatchQuery; }

const physx::PxVehicleDrivableSurfaceToTireFrictionPairs* GetVehicleFrictionPairs() { return s_FrictionPairs; }
} // namespace morix
