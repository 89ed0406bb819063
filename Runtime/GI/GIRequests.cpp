// The realtime-GI manager's requests: the environment, emission and albedo requests the scripts,
// renderers and terrain make, the extraction time slice and the hand-over of albedo to the
// solver, and the convergence answer (the manager's other members are in RealtimeGIManager.cpp).
#include "Runtime/GI/RealtimeGIManager.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Containers/SortedArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/GI/Enlighten/AlbedoHandOver.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/FastAlbedoUpdates.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/GIEnvironmentCapture.h"
#include "Runtime/GI/Enlighten/GuidCommands.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

namespace morix
{
namespace
{
// Seconds and microseconds are joined in 64 bits: 2 s and 5 us give 2000005.
int64_t RequestNowMicroseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

// Null without lightmap settings, so each caller has to handle a missing mapping.
const EnlightenSceneMapping* RequestMapping()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

bool RealtimeLightmapsOn()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetSharedData().GetGISettings().m_EnableRealtimeLightmaps;
}

// The scene's environment hash while the environment lights realtime GI; zero means "no
// environment": the solver's is cleared.
Hash128 SceneEnvironmentHash()
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr || !settings->GetSharedData().GetGISettings().UsesRealtimeEnvironmentLighting())
        return Hash128();
    return ComputeEnvironmentHash();
}

// The hash's bytes in memory order as hex, for log messages.
String GuidText(const Hash128& hash)
{
    uint8_t bytes[16];
    memcpy(bytes, &hash, sizeof(bytes));
    return FormatBytesHex(bytes);
}

Geo::GeoGuid KitGuid(const Hash128& hash)
{
    Geo::GeoGuid guid;
    memcpy(static_cast<void*>(&guid), &hash, sizeof(guid));
    return guid;
}
} // namespace

// Takes a ready-made environment from the caller in place of one rendered from the scene. An empty
// input only zeroes the recorded hash, so the next UpdateEnvironmentFromScene renders again if the
// scene has an environment by then.
bool RealtimeGIManager::SetEnvironmentData(const float* values, size_t count)
{
    if (count == 0)
    {
        m_EnvironmentHash = Hash128();
        return true;
    }
    // The count must match exactly: resolution 8 needs 8 * 8 * 24 = 1536 floats, which is the 6144
    // bytes UpdateEnvironmentFromScene gets from its factor of 96.
    const size_t expected = size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution) * 24;
    if (values == nullptr || count != expected)
        return false;
    if (m_EnvironmentBuffer == nullptr)
    {
        m_EnvironmentBuffer = static_cast<float*>(MORIX_MALLOC_ALIGNED(kMemGI, count * sizeof(float), 16));
        if (m_EnvironmentBuffer == nullptr)
            return false;
        // Kept in bytes, the unit UpdateEnvironmentFromScene compares when it decides whether the
        // buffer still fits the resolution.
        m_EnvironmentBufferSize = int32_t(count * sizeof(float));
    }
    memcpy(m_EnvironmentBuffer, values, count * sizeof(float));
    // The new environment goes out before the relight request, so the lights are solved against
    // it. Without a manager the values only stay in the buffer.
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->UpdateEnvironment(Geo::GeoGuid{m_EnvironmentGuid[0], m_EnvironmentGuid[1]}, m_EnvironmentResolution, m_EnvironmentBuffer);
        m_UpdateManager->RelightAll();
    }
    // Recording the scene's current hash makes UpdateEnvironmentFromScene see no change, so it
    // leaves the caller's values in place until the scene's environment changes or
    // UpdateEnvironment is called.
    m_EnvironmentHash = SceneEnvironmentHash();
    return true;
}

// Only marks the environment as stale: the all-ones value differs from the zero of "no
// environment" and from practically any computed hash, so the next UpdateEnvironmentFromScene
// sends it anew.
void RealtimeGIManager::UpdateEnvironment() { m_EnvironmentHash = Hash128{~0ull, ~0ull}; }

// Compares the scene's hash with the one last handled and does costly work only on a difference.
// Without a manager the recorded hash stays as it is, so the change is still noticed once a
// manager exists.
void RealtimeGIManager::UpdateEnvironmentFromScene()
{
    const Hash128 hash = SceneEnvironmentHash();
    if (hash == m_EnvironmentHash || m_UpdateManager == nullptr)
        return;
    const Geo::GeoGuid guid{m_EnvironmentGuid[0], m_EnvironmentGuid[1]};
    bool sent = false;
    if (hash != Hash128())
    {
        const int32_t bytes = m_EnvironmentResolution * m_EnvironmentResolution * 96;
        // The kit copies the cube when it is handed over: the buffer is the manager's alone.
        if (m_EnvironmentBuffer != nullptr && m_EnvironmentBufferSize != bytes)
        {
            MORIX_FREE(kMemGI, m_EnvironmentBuffer);
            m_EnvironmentBuffer = nullptr;
            m_EnvironmentBufferSize = 0;
        }
        // Reached with no buffer on first use or after a resolution change freed the old one. A
        // failed allocation leaves size 0 and leads to the clear below.
        if (m_EnvironmentBuffer == nullptr)
        {
            m_EnvironmentBuffer = static_cast<float*>(MORIX_MALLOC_ALIGNED(kMemGI, size_t(bytes), 16));
            m_EnvironmentBufferSize = m_EnvironmentBuffer != nullptr ? bytes : 0;
        }
        sent = m_EnvironmentBuffer != nullptr && RenderGIEnvironment(m_EnvironmentResolution, m_EnvironmentBuffer);
        if (sent)
            m_UpdateManager->UpdateEnvironment(guid, m_EnvironmentResolution, m_EnvironmentBuffer);
    }
    // Covers both a scene without an environment and a failed allocation or render: the solver
    // drops the old environment and does not go on lighting with it.
    if (!sent)
        m_UpdateManager->ClearEnvironment(guid);
    m_UpdateManager->RelightAll();
    // Recorded even when nothing was sent, so a failed render is not repeated on each call; it is
    // tried again when the hash changes or UpdateEnvironment marks it stale.
    m_EnvironmentHash = hash;
}

// Writes the colour straight into the system's material data, so the system skips extraction and
// goes directly to the ready list. The pending list is for systems whose materials must be
// extracted first.
bool RealtimeGIManager::SetEmissive(int32_t rendererInstanceID, const ColorRGBA& colour)
{
    const EnlightenSceneMapping* mapping = RequestMapping();
    const EnlightenRendererInformation* renderer = mapping != nullptr ? mapping->FindRendererInformation(rendererInstanceID) : nullptr;
    // A renderer can be in the mapping without a usable system, so its index is checked at both
    // ends before it is used.
    if (renderer == nullptr || renderer->systemId < 0 || size_t(renderer->systemId) >= mapping->GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping->GetSystems()[size_t(renderer->systemId)];
    if (!SetSystemMaterialEmissiveColour(renderer->instanceHash, m_GIDataStore.FindSystem(system.radiositySystemHash), colour))
        return false;
    InsertSortedUnique(m_AlbedoReadySystems, system.inputSystemHash);
    return true;
}

// Only queues the renderer's system; ProcessPendingAlbedo does the extraction later. Renderers
// sharing a system, or repeated requests, collapse into one entry because the list is sorted and
// unique.
bool RealtimeGIManager::UpdateGIMaterialsForRenderer(int32_t rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = RequestMapping();
    const Hash128 guid = mapping != nullptr ? mapping->GetInputSystemHash(rendererInstanceID) : Hash128();
    if (guid == Hash128())
        return false;
    InsertSortedUnique(m_PendingAlbedoSystems, guid);
    return true;
}

// The rectangle is in fractions of the terrain, 0 to 1 on each axis, and every chunk it touches
// has its system queued. A terrain without chunks in the mapping is treated like an ordinary
// renderer.
bool RealtimeGIManager::UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, const Rectf& rectangle)
{
    const EnlightenSceneMapping* mapping = RequestMapping();
    int32_t first = 0, columns = 0, rows = 0;
    if (mapping == nullptr || !mapping->GetTerrainChunks(terrainInstanceID, first, &columns, &rows))
        return UpdateGIMaterialsForRenderer(terrainInstanceID);
    if (columns <= 0 || rows <= 0)
        return true;
    // Gives a half-open range of chunks, rounded outwards so partly covered ones count. With 4
    // columns, start 0.3 and size 0.3, the range runs from floor(1.2) = 1 to ceil(2.4) = 3, so
    // columns 1 and 2 are taken.
    const auto chunkRange = [](float start, float size, int32_t count, int32_t& from, int32_t& to) {
        const float chunk = 1.0f / float(count);
        const float low = std::floor(start / chunk), high = std::ceil((start + size) / chunk);
        // Clamped in floating point first: an integer conversion of a value out of range is undefined.
        from = int32_t(low < 0.0f ? 0.0f : (low > float(count) ? float(count) : low));
        to = int32_t(high < 0.0f ? 0.0f : (high > float(count) ? float(count) : high));
    };
    int32_t columnFrom, columnTo, rowFrom, rowTo;
    chunkRange(rectangle.x, rectangle.width, columns, columnFrom, columnTo);
    chunkRange(rectangle.y, rectangle.height, rows, rowFrom, rowTo);
    for (int32_t row = rowFrom; row < rowTo; ++row)
        for (int32_t column = columnFrom; column < columnTo; ++column)
        {
            // Chunks lie row by row from the terrain's first system: with first 10 and 4 columns,
            // row 1 and column 2 give 10 + 4 + 2 = 16. The sum is made in 64 bits so it cannot
            // overflow before the bounds test.
            const int64_t index = int64_t(first) + int64_t(row) * columns + column;
            if (index >= 0 && size_t(index) < mapping->GetSystems().size())
                InsertSortedUnique(m_PendingAlbedoSystems, mapping->GetSystems()[size_t(index)].inputSystemHash);
        }
    return true;
}

// Queues each live system again, whatever its current state; entries already pending are not
// doubled.
void RealtimeGIManager::ResetAllAlbedo()
{
    for (const HashMap128<AtlasedSystem*>::Entry& entry : m_Live.GetSystemsByGuid().Entries())
        InsertSortedUnique(m_PendingAlbedoSystems, entry.key);
}

// Works through the pending list in GUID order until it is empty or the time is used up. The clock
// is read after a system, so each call with pending work handles at least one, even with a budget
// of 0.
bool RealtimeGIManager::ProcessPendingAlbedo(int32_t budgetMilliseconds)
{
    // Extraction takes a mapping by reference, so an empty one serves when there are no lightmap
    // settings.
    static const EnlightenSceneMapping s_NoMapping(kMemGI);
    const EnlightenSceneMapping* mapping = RequestMapping();
    const bool withEmission = RealtimeLightmapsOn();
    const int64_t start = RequestNowMicroseconds();
    while (!m_PendingAlbedoSystems.empty())
    {
        // Copied, not referenced, because the entry is erased before the GUID is used again.
        const Hash128 guid = m_PendingAlbedoSystems[0];
        RadiosityData* data = m_GIDataStore.FindSystem(m_Live.FindDataHashByGuid(guid));
        const bool extracted = ExtractAndApplySystemAlbedo(data, guid, mapping != nullptr ? *mapping : s_NoMapping, withEmission);
        // The first entry is the one just tried, moved or not: ExtractAndApplySystemAlbedo never
        // touches the lists.
        m_PendingAlbedoSystems.erase(m_PendingAlbedoSystems.begin());
        // A system that failed is dropped from the pending list and not retried until someone
        // requests it again.
        if (extracted)
            InsertSortedUnique(m_AlbedoReadySystems, guid);
        const int64_t nanoseconds = (RequestNowMicroseconds() - start) * 1000;
        // Whole milliseconds are compared: with a budget of 3, 2999 us still counts as 2 and goes
        // on. False means the budget ran out, which can also happen on the last entry; the next
        // call then returns true.
        if (nanoseconds / 1000000 >= budgetMilliseconds)
            return false;
    }
    return true;
}

// Brings the solver up to date with a system's materials: the data is found through the live
// system's GUID, its albedo and emissive buffers are rebuilt from the material data, and the
// solver is told about them.
bool RealtimeGIManager::ApplyAlbedo(const Hash128& guid)
{
    const Hash128 dataHash = m_Live.FindDataHashByGuid(guid);
    RadiosityData* data = m_GIDataStore.FindSystem(dataHash);
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("Failed to apply albedo. SystemCoreData %s not found.", GuidText(dataHash).c_str());
        return false;
    }
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissive = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (albedo == nullptr || emissive == nullptr || workspace == nullptr || data->materialData == nullptr)
    {
        MORIX_LOG_ERROR("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.", static_cast<void*>(albedo),
                        static_cast<void*>(emissive), static_cast<void*>(workspace), static_cast<void*>(data->materialData));
        return false;
    }
    // Both buffers are refilled before the command is queued, so the command thread does not pick
    // them up half prepared by this call.
    Enlighten::UpdateAlbedoBuffer(workspace, data->materialData, albedo);
    Enlighten::UpdateEmissiveBuffer(workspace, data->materialData, emissive);
    if (m_UpdateManager != nullptr)
    {
        // The record carries pointers to the two buffers, not their contents. The command names
        // the system by GUID, not by address.
        Enlighten::AlbedoRecord record;
        record.m_Albedo = albedo;
        record.m_Emissive = emissive;
        m_UpdateManager->GetWorker()->EnqueueCommand<SystemGuidRecordCommand>(KitGuid(guid), &Enlighten::CpuSystem::SetAlbedoData, record);
    }
    return true;
}

// True only if each live system has settled and its atlas output has been uploaded. With no live
// systems the answer is true.
bool RealtimeGIManager::IsConverged() const
{
    RealtimeGIManager& self = const_cast<RealtimeGIManager&>(*this);
    for (const HashMap128<AtlasedSystem*>::Entry& entry : self.m_Live.GetSystemsByGuid().Entries())
    {
        const AtlasedSystem* system = entry.value;
        if (system == nullptr)
            continue;
        if (!system->IsConverged())
            return false;
        const RealtimeAtlasTextures* atlas = system->atlas;
        if (atlas == nullptr)
            continue;
        for (int slot = 0; slot < RealtimeAtlasTextures::kSlotCount; ++slot)
        {
            // Slot 1 is directionality, which does not hold up the answer in lightmap mode 0.
            if (slot == 1 && m_ActiveLightmapsMode == 0)
                continue;
            // A slot without a live texture has nothing to upload, so it is passed over.
            if (RealtimeAtlasSet::ResolveTexture(atlas->textureIDs[slot]) == nullptr)
                continue;
            // Converged output still waiting for upload, or never made usable, is not yet what the
            // scene shows.
            if (atlas->dirty[slot] || !atlas->valid[slot])
                return false;
        }
    }
    return true;
}

// Decides whether the frame's step goes on while extraction is unfinished. With the pending count
// stuck at 12, four calls return false, then the fifth returns true and restarts the count.
bool RealtimeGIManager::ContinueAfterExtraction(bool extractionFinished, int32_t previousPending, int32_t pending, int32_t& unfinishedFrames)
{
    if (extractionFinished)
        return true;
    // Frames in which the list shrinks are counted too, so after six of them the first frame
    // without progress lets the step run at once.
    ++unfinishedFrames;
    // While the pending list shrinks the step waits; otherwise it runs every fifth frame.
    if (previousPending > pending || unfinishedFrames <= 4)
        return false;
    unfinishedFrames = 0;
    return true;
}
} // namespace morix
