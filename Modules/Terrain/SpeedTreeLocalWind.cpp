/*
 * Runs the wind of terrain trees: one shared wind per registered asset, driven by the global
 * force, and a pooled record for a tree that spherical zones reach, driven by global plus local
 * force. A tree's query picks one of them and marks it; the next Update advances the marked winds
 * and gives the others only the time. Each tree's WindTimeRecord gathers phases of its own. The
 * free functions at the end turn a wind and such a record into shader properties, and rely on the
 * names and hashes that Initialize sets up.
 */
#include "Modules/Terrain/SpeedTreeLocalWind.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Modules/Wind/WindManager.h"

namespace morix
{
namespace
{
SpeedTreeLocalWind* s_Manager = nullptr;

RegisterRuntimeInitializeAndCleanup s_LocalWindStartup(&SpeedTreeLocalWind::Initialize, &SpeedTreeLocalWind::Cleanup,
                                                       kRuntimeInitializeOrderAfterDefault);

// The property ids of the full set in store order, and where the reduced set's entries sit in it.
int32_t s_FullNames[1 + kWindShaderValueCount];
// Entry 0 is the enabled float, so vector v is entry 1 + v. The order here is also the order of
// the floats in a reduced store.
constexpr int kReducedEntries[4] = {0, 1 + kWindVector, 1 + kWindGlobal, 1 + kWindBranchAdherences};
// Content hashes of the all-zero sets, full at 0 and reduced at 1. WriteWindProperties uses them
// to recognise a store that is already cleared.
uint32_t s_ReferenceHashes[2] = {0, 0};

// Splits a force into unit direction and strength: (3, 0, 4) becomes (0.6, 0, 0.8) with strength
// 5. A force too short to divide by keeps the old target direction and sets strength 0, so the
// wind dies down without turning.
void SetInput(SpeedTreeWind& wind, const Vector3f& force)
{
    const float length = Magnitude(force);
    if (length > 1e-6f)
        wind.SetDirectionAndStrength(force / length, length);
    else
        wind.SetDirectionAndStrength(wind.GetTargetDirection(), 0.0f);
}

Vector3f LocalForce(const AABB& bounds) { return WindManager::GetInstance().ComputeWindDirection(bounds, WindZone::kSpherical); }

void LookUpPropertyNames()
{
    s_FullNames[0] = ShaderPropertyNameToID("_WindEnabled");
    for (int i = 0; i < kWindShaderValueCount; ++i)
        s_FullNames[1 + i] = ShaderPropertyNameToID(kWindShaderValueNames[i]);
}

// The first entry's value is the start of the whole value buffer, which callers then index as one
// run of floats: the enabled flag at 0, vectors from 1 on.
float* ValueFloats(ShaderPropertyStore& store)
{
    return store.GetEntryCount() > 0 ? static_cast<float*>(store.GetValuePointerAt(0)) : nullptr;
}

// The store holds the set's entries in the set's order.
bool HasSetLayout(const ShaderPropertyStore& store, bool reduced)
{
    // Count and byte size are compared first; the names then prove the order, on which the raw
    // float offsets in the writers depend.
    const int count = reduced ? 4 : 1 + kWindShaderValueCount;
    if (store.GetEntryCount() != count ||
        store.GetValueByteCount() != size_t(reduced ? kReducedWindPropertyFloats : kFullWindPropertyFloats) * 4)
        return false;
    for (int i = 0; i < count; ++i)
        if (store.GetNameAt(i) != s_FullNames[reduced ? kReducedEntries[i] : i])
            return false;
    return true;
}
} // namespace

void WindTimeRecord::Reset(WindTimeRecord& record) { record = WindTimeRecord(); }

// The first call after a reset takes over the wind's phases as they are; later calls add only the
// wind's last step. A tree that changes between shared and local wind therefore goes on from its
// own phases instead of jumping to the other wind's.
void WindTimeRecord::Advance(const SpeedTreeWind& wind, WindTimeRecord& record)
{
    if (record.resynchronise)
    {
        std::memcpy(record.phases, wind.GetPhases(), sizeof(record.phases));
        record.resynchronise = false;
        return;
    }
    for (int k = 0; k < kWindOscillationCount; ++k)
        record.phases[k] += wind.GetStepDeltas()[k];
}

SpeedTreeLocalWind::SpeedTreeLocalWind() : m_Registered(kMemTerrain), m_ByAddress(kMemTerrain), m_LocalWinds(kMemTerrain) {}

SpeedTreeLocalWind* GetSpeedTreeLocalWind() { return s_Manager; }

void SpeedTreeLocalWind::Initialize(void*)
{
    if (s_Manager != nullptr)
        return;
    void* poolMemory = MORIX_MALLOC_ALIGNED(kMemTerrain, sizeof(FixedBlockPool), 16);
    void* managerMemory = MORIX_MALLOC_ALIGNED(kMemTerrain, sizeof(SpeedTreeLocalWind), 16);
    // Pool and manager are made together or not at all. On failure s_Manager stays null, which is
    // what GetSpeedTreeLocalWind then returns.
    if (poolMemory == nullptr || managerMemory == nullptr)
    {
        MORIX_FREE(kMemTerrain, poolMemory);
        MORIX_FREE(kMemTerrain, managerMemory);
        return;
    }
    FixedBlockPool* pool = new (poolMemory) FixedBlockPool();
    pool->Init(kMemTerrain, "SpeedTreeLocalWind", sizeof(LocalWindRecord), kRecordsPerBubble * sizeof(LocalWindRecord), 16);
    s_Manager = new (managerMemory) SpeedTreeLocalWind();
    s_Manager->m_Pool = pool;
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopWindZonesFrameUpdate, &SpeedTreeLocalWind::UpdateCallback);

    // The names must be known before a store is prepared, since both the entries and the reference
    // hashes are made from them.
    LookUpPropertyNames();
    ShaderPropertyStore store(kMemTerrain);
    for (const bool reduced : {false, true})
    {
        PrepareWindProperties(store, reduced);
        store.ComputeHash();
        s_ReferenceHashes[reduced ? 1 : 0] = store.GetContentHash();
    }
}

void SpeedTreeLocalWind::Cleanup(void*)
{
    if (s_Manager == nullptr)
        return;
    // The frame slot is cleared only while it still holds this callback, so one set by someone
    // else is left in place.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface();
        frame != nullptr && frame->GetFrameCallback != nullptr && frame->SetFrameCallback != nullptr &&
        frame->GetFrameCallback(kPlayerLoopWindZonesFrameUpdate) == &SpeedTreeLocalWind::UpdateCallback)
        frame->SetFrameCallback(kPlayerLoopWindZonesFrameUpdate, nullptr);
    // The pool pointer is read out first because the manager that holds it is destroyed before the
    // pool.
    FixedBlockPool* pool = s_Manager->m_Pool;
    s_Manager->~SpeedTreeLocalWind();
    MORIX_FREE(kMemTerrain, s_Manager);
    s_Manager = nullptr;
    pool->ReleaseAll();
    pool->~FixedBlockPool();
    MORIX_FREE(kMemTerrain, pool);
}

void SpeedTreeLocalWind::UpdateCallback()
{
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager the winds are updated with time 0.
    if (s_Manager != nullptr)
        s_Manager->Update(time != nullptr ? static_cast<float>(time->GetCurrentTime()) : 0.0f);
}

namespace
{
// The index is sorted by address. std::less gives a total order even for pointers to unrelated
// objects, which the built-in < does not promise.
template<class Index>
auto LowerBoundByAddress(Index& index, const SpeedTreeWind* wind)
{
    return std::lower_bound(index.begin(), index.end(), wind,
                            [](const auto& entry, const SpeedTreeWind* key) { return std::less<const SpeedTreeWind*>()(entry.wind, key); });
}
} // namespace

// The result points into m_Registered, so it holds only until the next registration or removal.
SpeedTreeLocalWind::RegisteredWind* SpeedTreeLocalWind::FindRegistered(const SpeedTreeWind* wind)
{
    const auto found = LowerBoundByAddress(m_ByAddress, wind);
    return found != m_ByAddress.end() && found->wind == wind ? &m_Registered[found->position] : nullptr;
}

void SpeedTreeLocalWind::RegisterWind(SpeedTreeWind& wind)
{
    const auto found = LowerBoundByAddress(m_ByAddress, &wind);
    if (found != m_ByAddress.end() && found->wind == &wind)
        return;
    wind.Advance(false, m_LastUpdateTime);
    // The size is read before the push below, so it is the position the new entry is about to
    // take. Registering the same wind twice has no effect.
    m_ByAddress.insert(found, WindIndex{&wind, m_Registered.size()});
    m_Registered.push_back(RegisteredWind{&wind, false});
}

void SpeedTreeLocalWind::UnregisterWind(SpeedTreeWind& wind)
{
    const auto found = LowerBoundByAddress(m_ByAddress, &wind);
    if (found == m_ByAddress.end() || found->wind != &wind)
        return;
    // Copied before the erase, which ends the index entry it is read from.
    const size_t position = found->position;
    m_ByAddress.erase(found);
    m_Registered.erase(m_Registered.begin() + position);
    // Removal closes the gap in m_Registered, so later positions move down by one: with positions
    // 0 to 3, removing 1 turns 2 and 3 into 1 and 2.
    for (WindIndex& entry : m_ByAddress)
        if (entry.position > position)
            --entry.position;
}

const Vector3f& SpeedTreeLocalWind::GetGlobalWindForce()
{
    // One force serves all queries made between two updates. The flag covers the first call, when
    // the cached time could equal the update time by chance.
    if (!m_CacheValid || m_CacheTime != m_LastUpdateTime)
    {
        m_GlobalForce = WindManager::GetInstance().ComputeWindDirection(AABB(), WindZone::kDirectional);
        m_CacheTime = m_LastUpdateTime;
        m_CacheValid = true;
    }
    return m_GlobalForce;
}

// Answers the wind a tree should sway with, or null for none, and keeps the tree's slot in step. A
// slot is filled when a local force first appears and emptied once its wind has settled back to
// the global force. The caller must keep the slot between calls, as it is the tree's only link to
// its record.
const SpeedTreeWind* SpeedTreeLocalWind::GetWindForTree(const AABB& bounds, LocalWindRecord*& slot, const SpeedTreeWind* assetWind)
{
    const Vector3f global = GetGlobalWindForce();
    RegisteredWind* shared = assetWind != nullptr ? FindRegistered(assetWind) : nullptr;
    if (shared != nullptr)
    {
        const SpeedTreeWind& wind = *shared->wind;
        // A shared wind at rest with no global force counts as no wind. One still in transition
        // stays in use, so it can finish dying down.
        if (wind.GetTargetStrength() == 0.0f && !wind.IsTransitioning() && global == Vector3f::zero)
            shared = nullptr;
        else
            shared->needsUpdate = true;
    }
    const SpeedTreeWind* sharedWind = shared != nullptr ? shared->wind : nullptr;
    const Vector3f local = LocalForce(bounds);
    if (slot == nullptr)
    {
        // A new record needs both a local force and a wind to start from; the asset's wind will do
        // even when it is unregistered or at rest.
        if (local == Vector3f::zero || (shared == nullptr && assetWind == nullptr))
            return sharedWind;
        void* block = m_Pool != nullptr ? m_Pool->AllocateBlock() : nullptr;
        // No record to be had: answer as if no local wind were needed.
        if (block == nullptr)
            return sharedWind;
        std::memset(block, 0, sizeof(LocalWindRecord));
        LocalWindRecord* record = new (block) LocalWindRecord();
        // Starting from the running shared wind carries its current motion over. With none in use,
        // only the asset's parameters and options are taken and the wind is started at the last
        // update time.
        if (shared != nullptr)
            record->wind = *shared->wind;
        else
        {
            record->wind.CopyParamsAndOptions(*assetWind);
            record->wind.Advance(true, m_LastUpdateTime);
        }
        SetInput(record->wind, global + local);
        // Kept sorted by address so that ReleaseLocalWind can find the record by binary search.
        m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), record, std::less<LocalWindRecord*>()), record);
        slot = record;
    }
    LocalWindRecord* record = slot;
    // Stored on each query, since Update works out the local force again from these bounds.
    record->bounds = bounds;
    const SpeedTreeWind& wind = record->wind;
    // The target was last set to global plus local force. Once the zone is gone, a global force of
    // (1, 0, 0) and a target direction (1, 0, 0) of strength 1 differ by 0, and the record goes.
    // Waiting for the transition to end avoids a visible jump to the shared wind.
    if (!wind.IsTransitioning() && SqrMagnitude(global - wind.GetTargetDirection() * wind.GetTargetStrength()) <= 1e-5f * 1e-5f)
    {
        ReleaseLocalWind(record);
        slot = nullptr;
        return sharedWind;
    }
    // The mark lasts for one Update, so a record no longer queried stops being advanced but is
    // kept until it is released.
    record->needsUpdate = true;
    return &record->wind;
}

const SpeedTreeWind* SpeedTreeLocalWind::UpdateTreeWind(WindTimeRecord& record, LocalWindRecord*& slot, const AABB& bounds,
                                                        const SpeedTreeWind* assetWind)
{
    const SpeedTreeWind* wind = GetWindForTree(bounds, slot, assetWind);
    if (wind == nullptr)
    {
        // The next wind this tree gets then starts from a fresh record.
        WindTimeRecord::Reset(record);
        return nullptr;
    }
    // Several queries between two updates, for example from more than one camera, add the step
    // only once.
    if (record.lastTime != m_LastUpdateTime)
    {
        record.lastTime = m_LastUpdateTime;
        WindTimeRecord::Advance(*wind, record);
    }
    return wind;
}

// Destroys the record and frees its block but cannot clear the tree's slot; the caller must do
// that, as GetWindForTree does.
void SpeedTreeLocalWind::ReleaseLocalWind(LocalWindRecord* record)
{
    if (record == nullptr)
        return;
    const auto found = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), record, std::less<LocalWindRecord*>());
    if (found != m_LocalWinds.end() && *found == record)
        m_LocalWinds.erase(found);
    record->~LocalWindRecord();
    if (m_Pool != nullptr)
        m_Pool->Free(record);
}

void SpeedTreeLocalWind::Update(float time)
{
    // m_LastUpdateTime still holds the previous time here, so a force cached by queries since the
    // last update is used again. The new time, stored at the end, makes the next query compute
    // afresh.
    const Vector3f global = GetGlobalWindForce();
    for (RegisteredWind& entry : m_Registered)
    {
        if (entry.needsUpdate)
        {
            SetInput(*entry.wind, global);
            entry.wind->Advance(true, time);
            entry.needsUpdate = false;
        }
        else
            entry.wind->SetTime(time);
    }
    for (LocalWindRecord* record : m_LocalWinds)
    {
        if (record->needsUpdate)
        {
            // The zones are asked again for each marked record, so a zone that moves or fades
            // changes the target without a new query.
            SetInput(record->wind, global + LocalForce(record->bounds));
            record->wind.Advance(true, time);
            record->needsUpdate = false;
        }
        else
            record->wind.SetTime(time);
    }
    m_LastUpdateTime = time;
}

// Rebuilds the store with the set's entries in their fixed order and every value 0. Stores must
// pass through here, or have the same layout, before WriteWindProperties will fill them.
void PrepareWindProperties(ShaderPropertyStore& store, bool reduced)
{
    store.Clear(true);
    const int count = reduced ? 4 : 1 + kWindShaderValueCount;
    store.Reserve(static_cast<size_t>(count));
    store.ReserveValueBytes(static_cast<size_t>(reduced ? kReducedWindPropertyFloats : kFullWindPropertyFloats) * 4);
    for (int i = 0; i < count; ++i)
    {
        const int entry = reduced ? kReducedEntries[i] : i;
        if (entry == 0)
            store.SetFloat(s_FullNames[0], kShaderPropertyFlagsNone, 0.0f);
        else
            store.SetVector(s_FullNames[entry], Vector4f(0.0f, 0.0f, 0.0f, 0.0f), kShaderPropertyFlagsNone);
    }
}

void WriteWindProperties(ShaderPropertyStore& store, bool reduced, const SpeedTreeWind* wind, const WindTimeRecord& record)
{
    // A store of another layout is left alone: its value buffer is not the set's.
    if (!HasSetLayout(store, reduced))
        return;
    float* values = ValueFloats(store);
    const int floats = reduced ? kReducedWindPropertyFloats : kFullWindPropertyFloats;
    if (wind == nullptr)
    {
        // Relies on the stored hash being current; a match means the values are already zero and
        // need no write.
        if (store.GetContentHash() == s_ReferenceHashes[reduced ? 1 : 0])
            return;
        std::fill(values, values + floats, 0.0f);
    }
    else
    {
        const WindShaderValues& shader = wind->GetShaderValues();
        values[0] = 1.0f;
        if (reduced)
        {
            std::memcpy(values + 1, &shader[kWindVector], sizeof(Vector4f));
            std::memcpy(values + 5, &shader[kWindGlobal], sizeof(Vector4f));
            std::memcpy(values + 9, &shader[kWindBranchAdherences], sizeof(Vector4f));
            // The first component of the global vector is an oscillation phase. It is zeroed, and
            // the record is not read in this branch, so a reduced set holds no phase of a single
            // tree.
            values[5] = 0.0f;
        }
        else
        {
            // All vectors are copied first, since the loop below overwrites single components of
            // them.
            std::memcpy(values + 1, shader.values, sizeof(shader.values));
            // The tree's own phases in place of the wind's: vector v component c at 1 + 4v + c.
            const int phaseSlots[kWindOscillationCount][2] = {
                {kWindGlobal, 0},      {kWindBranch, 0},      {kWindBranch, 2},      {kWindLeaf1Ripple, 0}, {kWindLeaf1Tumble, 0},
                {kWindLeaf1Twitch, 2}, {kWindLeaf2Ripple, 0}, {kWindLeaf2Tumble, 0}, {kWindLeaf2Twitch, 2}, {kWindFrondRipple, 0}};
            // The rows of the table follow the order of the phases. A row {3, 2} would write to
            // float 1 + 12 + 2 = 15.
            for (int k = 0; k < kWindOscillationCount; ++k)
                values[1 + 4 * phaseSlots[k][0] + phaseSlots[k][1]] = record.phases[k];
        }
    }
    // The values were written straight through the pointer, so the hash has to be brought up to
    // date for the comparison in the branch without wind.
    store.ComputeHash();
}

void CopyReducedWindProperties(ShaderPropertyStore& destination, const ShaderPropertyStore& source)
{
    // Done before the source is checked, so a source of another layout leaves a valid reduced set
    // of zeros.
    PrepareWindProperties(destination, true);
    if (!HasSetLayout(source, false))
        return;
    const float* from = static_cast<const float*>(source.GetValuePointerAt(0));
    float* to = ValueFloats(destination);
    to[0] = from[0];
    // Source offsets follow the full set, 1 + 4v for vector v, while the destination packs its
    // three vectors at 1, 5 and 9.
    std::memcpy(to + 1, from + 1 + 4 * kWindVector, sizeof(Vector4f));
    std::memcpy(to + 5, from + 1 + 4 * kWindGlobal, sizeof(Vector4f));
    // Cleared as in WriteWindProperties, because the source holds the phase of one tree here.
    to[5] = 0.0f;
    std::memcpy(to + 9, from + 1 + 4 * kWindBranchAdherences, sizeof(Vector4f));
}

uint32_t GetWindPropertiesReferenceHash(bool reduced) { return s_ReferenceHashes[reduced ? 1 : 0]; }
} // namespace morix
