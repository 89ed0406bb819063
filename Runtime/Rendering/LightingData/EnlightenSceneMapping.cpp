/*
 * Holds realtime GI records as flat lists that refer to each other by index: renderers to a
 * system, systems to a run of renderers and an atlas, atlases and terrain chunks to a first
 * system. Scene ranges cut the system list into consecutive runs, so appending a scene shifts its
 * indices up and removing one shifts later indices down. Lookups by instance ID use a sorted index
 * that must be rebuilt when the renderer list changes. Validate checks the cross references and
 * empties the mapping when one is wrong.
 */
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"

#include <algorithm>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
int32_t SceneIndexRangeList::Find(int32_t sceneHandle) const
{
    for (size_t i = 0; i < m_Ranges.size(); ++i)
    {
        if (m_Ranges[i].sceneHandle == sceneHandle)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void SceneIndexRangeList::SetSingle(int32_t sceneHandle, int32_t count)
{
    // A count of 0 leaves the list as it is, earlier ranges included, instead of emptying it.
    if (count == 0)
        return;
    m_Ranges.clear();
    Append(sceneHandle, 0, count);
}

void SceneIndexRangeList::Append(int32_t sceneHandle, int32_t first, int32_t count)
{
    SceneIndexRange range;
    range.sceneHandle = sceneHandle;
    range.first = first;
    range.count = count;
    m_Ranges.push_back(range);
}

EnlightenSceneMapping::EnlightenSceneMapping(MemoryLabel label)
    : m_Renderers(label)
    , m_Systems(label)
    , m_Probesets(label)
    , m_SceneRanges(label)
    , m_SystemAtlases(label)
    , m_TerrainChunks(label)
    , m_RendererIndex(label)
{
}

void EnlightenSceneMapping::Clear()
{
    // The lists go together because they index each other; clearing some of them would leave the
    // rest pointing at entries that are gone.
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererIndex.clear();
}

void EnlightenSceneMapping::CopyFrom(const EnlightenSceneMapping& other)
{
    // Assigning a list from its own iterators would read elements while they are being replaced.
    if (&other == this)
        return;
    m_Renderers.assign(other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.assign(other.m_Systems.begin(), other.m_Systems.end());
    m_Probesets.assign(other.m_Probesets.begin(), other.m_Probesets.end());
    m_SceneRanges.assign(other.m_SceneRanges.begin(), other.m_SceneRanges.end());
    m_SystemAtlases.assign(other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.assign(other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    // The index can be copied instead of rebuilt because its positions refer to the renderer list,
    // which was copied in the same order.
    m_RendererIndex.assign(other.m_RendererIndex.begin(), other.m_RendererIndex.end());
}

bool EnlightenSceneMapping::Validate(const char* context)
{
    const uint64_t rendererCount = m_Renderers.size();
    const uint64_t systemCount = m_Systems.size();
    const uint64_t atlasCount = m_SystemAtlases.size();
    // The first fault ends the checks, as each loop tests this pointer; the entry it was found at
    // goes into the log message.
    const char* fault = nullptr;
    size_t at = 0;
    for (size_t i = 0; fault == nullptr && i < m_Renderers.size(); ++i)
    {
        if (m_Renderers[i].systemId < 0 || uint64_t(m_Renderers[i].systemId) >= systemCount)
            fault = "a renderer names a system that does not exist", at = i;
    }
    for (size_t i = 0; fault == nullptr && i < m_Systems.size(); ++i)
    {
        const EnlightenSystemInformation& system = m_Systems[i];
        // The sum is taken in 64 bits so that it cannot wrap. With 10 renderers, a run of 2 from
        // index 8 passes and a run of 3 does not. The second test turns down an empty run that
        // starts at 10, which the sum alone would accept.
        if (uint64_t(system.rendererIndex) + system.rendererSize > rendererCount ||
            (system.rendererSize == 0 && uint64_t(system.rendererIndex) >= rendererCount))
            fault = "a system's renderers lie outside the renderer list", at = i;
        else if (system.atlasIndex < 0 || uint64_t(system.atlasIndex) >= atlasCount)
            fault = "a system names an atlas that does not exist", at = i;
    }
    for (size_t i = 0; fault == nullptr && i < m_SystemAtlases.size(); ++i)
    {
        if (m_SystemAtlases[i].firstSystemId < 0 || uint64_t(m_SystemAtlases[i].firstSystemId) >= systemCount)
            fault = "an atlas names a first system that does not exist", at = i;
    }
    for (size_t i = 0; fault == nullptr && i < m_TerrainChunks.size(); ++i)
    {
        const EnlightenTerrainChunksInformation& chunks = m_TerrainChunks[i];
        // A grid of 3 by 2 chunks from system 4 uses systems 4 to 9, so it needs at least 10
        // systems.
        if (chunks.numChunksInX < 1 || chunks.numChunksInY < 1 || chunks.firstSystemId < 0 ||
            uint64_t(chunks.firstSystemId) + uint64_t(chunks.numChunksInX) * uint64_t(chunks.numChunksInY) > systemCount)
            fault = "a terrain's chunk systems lie outside the system list", at = i;
    }
    // Holds where the next range has to start. Ranges of 4 systems from 0 and 3 from 4 pass; if
    // the second started at 5, it would be reported as entry 1.
    int64_t next = 0;
    for (size_t i = 0; fault == nullptr && i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].first != next || m_SceneRanges[i].count < 0)
            fault = "the scene ranges do not follow each other over the systems", at = i;
        next += m_SceneRanges[i].count;
    }
    // Having no ranges at all is accepted; full coverage is demanded once there is at least one.
    if (fault == nullptr && !m_SceneRanges.empty() && uint64_t(next) != systemCount)
        fault = "the scene ranges do not cover the systems", at = m_SceneRanges.size() - 1;
    if (fault == nullptr)
        return true;
    MORIX_LOG_ERROR("The realtime GI data of '%s' is invalid (%s, entry %zu) and is ignored: realtime global illumination is off for it.",
                    context != nullptr ? context : "<unknown>", fault, at);
    // Emptying everything also empties the renderer index, so later lookups find nothing instead
    // of following a bad reference.
    Clear();
    return false;
}

void EnlightenSceneMapping::BuildRendererIndex()
{
    m_RendererIndex.clear();
    m_RendererIndex.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererIndex.push_back(IndexEntry{m_Renderers[i].renderer, static_cast<int32_t>(i)});
    // A stable sort keeps equal IDs in ascending positions (it takes a temporary buffer when it
    // can get one and merges in place otherwise).
    std::stable_sort(m_RendererIndex.begin(), m_RendererIndex.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.instanceID < b.instanceID; });
    // The first of each group of equal IDs is kept, which after the stable sort is the lowest
    // position. IDs 7, 3, 7 at positions 0, 1, 2 sort to 3 (1), 7 (0), 7 (2), and the last of
    // these is dropped.
    IndexEntry* last = std::unique(m_RendererIndex.begin(), m_RendererIndex.end(),
                                   [](const IndexEntry& a, const IndexEntry& b) { return a.instanceID == b.instanceID; });
    // std::unique moves the kept entries to the front but does not shorten the array, so the
    // leftover tail is cut here.
    m_RendererIndex.resize(static_cast<size_t>(last - m_RendererIndex.begin()));
}

const EnlightenRendererInformation* EnlightenSceneMapping::FindRendererInformation(int32_t instanceID) const
{
    // The search below reads at least one entry, so an empty index has to leave early.
    if (m_RendererIndex.empty())
        return nullptr;
    // The lower bound without branches on the comparisons, fetching both possible next probes
    // ahead: the index of a large scene does not stay in the cache between lookups.
    const IndexEntry* base = m_RendererIndex.data();
    size_t count = m_RendererIndex.size();
    while (count > 1)
    {
        const size_t half = count / 2;
        __builtin_prefetch(base + half / 2);
        __builtin_prefetch(base + half + half / 2);
        // Searching 8 in 2, 5, 8, 11: half is 2 and the 8 there is not smaller, so base stays;
        // then half is 1 and 5 is smaller, so base moves to 5. Subtracting half, not count / 2
        // rounded down again, keeps the remaining entry of an odd count.
        base = base[half].instanceID < instanceID ? base + half : base;
        count -= half;
    }
    // The loop ends on the last smaller entry, or on the first entry if none is smaller, so one
    // step at most reaches the lower bound. For an ID above all others that step lands on end,
    // which is tested before it is read.
    const IndexEntry* found = base + (base->instanceID < instanceID ? 1 : 0);
    if (found == m_RendererIndex.end() || found->instanceID != instanceID)
        return nullptr;
    // Covers a renderer list that has become shorter since the index was built.
    if (found->position < 0 || size_t(found->position) >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[size_t(found->position)];
}

const EnlightenSystemInformation* EnlightenSceneMapping::SystemOfRenderer(int32_t instanceID) const
{
    const EnlightenRendererInformation* renderer = FindRendererInformation(instanceID);
    // A renderer with a system index out of range is treated like an unknown one, and both system
    // hash getters then return a default hash.
    if (renderer == nullptr || renderer->systemId < 0 || size_t(renderer->systemId) >= m_Systems.size())
        return nullptr;
    return &m_Systems[size_t(renderer->systemId)];
}

Hash128 EnlightenSceneMapping::GetInstanceHash(int32_t instanceID) const
{
    const EnlightenRendererInformation* renderer = FindRendererInformation(instanceID);
    return renderer != nullptr ? renderer->instanceHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetInputSystemHash(int32_t instanceID) const
{
    const EnlightenSystemInformation* system = SystemOfRenderer(instanceID);
    return system != nullptr ? system->inputSystemHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetRadiositySystemHash(int32_t instanceID) const
{
    const EnlightenSystemInformation* system = SystemOfRenderer(instanceID);
    return system != nullptr ? system->radiositySystemHash : Hash128();
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformationOfSystem(int32_t systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return nullptr;
    const uint32_t first = m_Systems[size_t(systemIndex)].rendererIndex;
    // Points at the first record of the system's consecutive run; GetRendererCountOfSystem tells
    // how many records belong to it.
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int32_t EnlightenSceneMapping::GetRendererCountOfSystem(int32_t systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return 0;
    return static_cast<int32_t>(m_Systems[size_t(systemIndex)].rendererSize);
}

int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    // A linear scan in which the lowest index wins when several systems share a hash.
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return static_cast<int32_t>(i);
    }
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int32_t index = FindSystemIndex(inputSystemHash);
    // The pointer leads into the system list, so it is good until a scene is appended or removed
    // or the mapping is cleared.
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    // Null is accepted so that FindSystemAtlas can pass on the result of a failed FindSystem
    // directly.
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

bool EnlightenSceneMapping::HasRadiositySystem(const Hash128& radiositySystemHash) const
{
    for (const EnlightenSystemInformation& system : m_Systems)
    {
        if (system.radiositySystemHash == radiositySystemHash)
            return true;
    }
    return false;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    // One hash per system in system order with repeats kept, so out[i] belongs to system i.
    out.resize(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const { out.assign(m_Probesets.begin(), m_Probesets.end()); }

bool EnlightenSceneMapping::FirstRendererOfSystem(int32_t systemIndex, int32_t& instanceID) const
{
    const EnlightenRendererInformation* renderer = GetRendererInformationOfSystem(systemIndex);
    if (renderer == nullptr)
        return false;
    // Written on success alone; on failure the caller's variable keeps its value.
    instanceID = renderer->renderer;
    return true;
}

bool EnlightenSceneMapping::GetTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystemId, int32_t* numChunksInX,
                                             int32_t* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        int32_t first = 0;
        // A chunk record carries no terrain ID of its own. The terrain is recognised by the first
        // renderer of the record's first system.
        if (!FirstRendererOfSystem(chunks.firstSystemId, first) || first != terrainInstanceID)
            continue;
        firstSystemId = chunks.firstSystemId;
        // Either count may be left out by passing null; firstSystemId is a reference and is filled
        // on success.
        if (numChunksInX != nullptr)
            *numChunksInX = chunks.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(int32_t terrainInstanceID, const Hash128& inputSystemHash, Vector4f& scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        int32_t first = 0;
        if (!FirstRendererOfSystem(chunks.firstSystemId, first) || first != terrainInstanceID)
            continue;
        const int64_t a = chunks.numChunksInX, b = chunks.numChunksInY;
        // Guards the divisions below, and moves on to the next record instead of giving up.
        if (a <= 0 || b <= 0)
            continue;
        // The counts were widened to 64 bits, so their product cannot overflow. Chunks are
        // numbered row by row along X.
        for (int64_t i = 0; i < a * b; ++i)
        {
            const int64_t system = int64_t(chunks.firstSystemId) + i;
            // A grid that runs past the system list is searched as far as the list goes.
            if (system >= int64_t(m_Systems.size()))
                break;
            if (m_Systems[size_t(system)].inputSystemHash != inputSystemHash)
                continue;
            const float u = 1.0f / float(a), v = 1.0f / float(b);
            // Scale in x and y, offset in z and w. In a grid of 4 by 2, chunk 5 is column 1 of row
            // 1: the scale is (0.25, 0.5) and the offset (0.25, 0.5).
            scaleOffset = Vector4f(u, v, float(i % a) * u, float(i / a) * v);
            return true;
        }
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& numChunksInX, int32_t& numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (chunks.firstSystemId < 0 || size_t(chunks.firstSystemId) >= m_Systems.size())
            continue;
        // The hash is compared with the terrain's first chunk system alone, so the hash of a later
        // chunk does not find the terrain.
        if (m_Systems[size_t(chunks.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        numChunksInX = chunks.numChunksInX;
        numChunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

int32_t EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void EnlightenSceneMapping::SetSingleSceneRange(int32_t sceneHandle)
{
    // Cleared before the test for systems, so a mapping without systems ends up with no range.
    m_SceneRanges.clear();
    if (m_Systems.empty())
        return;
    SceneIndexRange range;
    range.sceneHandle = sceneHandle;
    range.first = 0;
    range.count = static_cast<int32_t>(m_Systems.size());
    m_SceneRanges.push_back(range);
}

namespace
{
// Grows to the larger of twice the capacity and what is needed, then appends.
template<class T>
void AppendGrowing(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    const size_t needed = to.size() + from.size();
    // Doubling keeps repeated appends from reallocating each time. With capacity 100, 90 entries
    // held and 20 to add, it reserves 200 and not 110.
    if (needed > to.capacity())
        to.reserve(std::max(to.capacity() * 2, needed));
    to.append(from.begin(), from.end());
}
} // namespace

void EnlightenSceneMapping::AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // Taken before anything is appended: each size is both the place where the new entries start
    // and the amount by which references into that list must rise.
    const size_t renderers = m_Renderers.size(), systems = m_Systems.size(), atlases = m_SystemAtlases.size(),
                 chunks = m_TerrainChunks.size();
    const int32_t S = static_cast<int32_t>(systems);
    const uint32_t R = static_cast<uint32_t>(renderers);
    const int32_t A = static_cast<int32_t>(atlases);

    SceneIndexRange range;
    range.sceneHandle = sceneHandle;
    range.first = S;
    // A scene without systems still gets a range, with count 0; RemoveScene later erases such a
    // range and touches nothing else.
    range.count = static_cast<int32_t>(other.m_Systems.size());
    m_SceneRanges.push_back(range);

    AppendGrowing(m_Renderers, other.m_Renderers);
    AppendGrowing(m_Systems, other.m_Systems);
    AppendGrowing(m_SystemAtlases, other.m_SystemAtlases);
    AppendGrowing(m_TerrainChunks, other.m_TerrainChunks);

    // Starting at the old size leaves earlier scenes alone. With 5 systems already present, an
    // appended renderer of system 2 now belongs to system 7.
    for (size_t i = renderers; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += S;
    for (size_t i = systems; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += R;
        m_Systems[i].atlasIndex += A;
    }
    for (size_t i = atlases; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += S;
    for (size_t i = chunks; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += S;
    // Makes the appended renderers findable. If an ID occurs in two scenes, the one appended first
    // wins, as it has the lower position.
    BuildRendererIndex();
}

int64_t EnlightenSceneMapping::RemoveScene(int32_t position)
{
    if (position < 0 || size_t(position) >= m_SceneRanges.size())
        return kNoAtlasShift;
    const SceneIndexRange range = m_SceneRanges[size_t(position)];
    // Read before the range is erased, since the list size changes further down.
    const bool wasLast = size_t(position) + 1 == m_SceneRanges.size();
    const int64_t systemCount = int64_t(m_Systems.size());
    const int64_t F = range.first;
    const int64_t C = range.count;
    if (C <= 0 || F < 0 || F + C > systemCount)
    {
        // Nothing of another scene may be read or renumbered: only the range goes.
        m_SceneRanges.erase(m_SceneRanges.begin() + position);
        return kNoAtlasShift;
    }

    // 1. What goes: systems [F, F + C), their renderers [e, end), atlases [lo, hi].
    const size_t rendererCount = m_Renderers.size();
    // Treats the scene's renderers as one block, from the start of its first system's run to the
    // end of its last one's. Clamping keeps e <= end <= rendererCount, so the erase below gets a
    // valid range.
    const size_t e = std::min<size_t>(m_Systems[size_t(F)].rendererIndex, rendererCount);
    const EnlightenSystemInformation& lastSystem = m_Systems[size_t(F + C - 1)];
    const size_t end = std::clamp<size_t>(size_t(lastSystem.rendererIndex) + lastSystem.rendererSize, e, rendererCount);
    const int64_t atlasCount = int64_t(m_SystemAtlases.size());
    // Starts as an inverted span that the loop narrows to the atlases in use. Systems with atlases
    // 2, 2 and 3 give lo 2 and hi 3, so two atlases go.
    int64_t hi = 0, lo = atlasCount;
    for (int64_t s = F; s < F + C; ++s)
    {
        hi = std::max<int64_t>(hi, m_Systems[size_t(s)].atlasIndex);
        lo = std::min<int64_t>(lo, m_Systems[size_t(s)].atlasIndex);
    }
    lo = std::max<int64_t>(lo, 0);
    const int64_t atlasEnd = std::min<int64_t>(hi + 1, atlasCount);
    const int64_t removedAtlases = std::max<int64_t>(atlasEnd - lo, 0);
    const int64_t removedRenderers = int64_t(end - e);

    // 2. Move the tails down.
    m_Renderers.erase(m_Renderers.begin() + e, m_Renderers.begin() + end);
    // All extents were computed above because they read the system records that disappear here.
    m_Systems.erase(m_Systems.begin() + F, m_Systems.begin() + F + C);
    m_SceneRanges.erase(m_SceneRanges.begin() + position);
    if (removedAtlases > 0)
        m_SystemAtlases.erase(m_SystemAtlases.begin() + lo, m_SystemAtlases.begin() + atlasEnd);

    // 3. Renumber what stayed behind the removed parts.
    for (size_t i = e; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= int32_t(C);
    // The systems that followed the scene now start at F. With 5 renderers removed, a run that
    // began at 15 begins at 10.
    for (size_t i = size_t(F); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= uint32_t(removedRenderers);
        m_Systems[i].atlasIndex -= int32_t(removedAtlases);
    }
    for (size_t i = size_t(position); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= int32_t(C);
    // Atlases behind the removed ones have slid down to lo, so the renumbering starts there;
    // earlier atlases belong to systems before F.
    for (size_t i = size_t(lo); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= int32_t(C);
    // Compacts in place: kept never passes i, so a write cannot hit a record that is still to be
    // read.
    size_t kept = 0;
    for (size_t i = 0; i < m_TerrainChunks.size(); ++i)
    {
        EnlightenTerrainChunksInformation chunks = m_TerrainChunks[i];
        // With F = 4 and C = 3, a terrain starting at system 2 stays as it is, one at 5 is
        // dropped, and one at 9 moves to 6.
        if (chunks.firstSystemId >= F && chunks.firstSystemId < F + C)
            continue;
        if (chunks.firstSystemId >= F + C)
            chunks.firstSystemId -= int32_t(C);
        m_TerrainChunks[kept++] = chunks;
    }
    m_TerrainChunks.resize(kept);

    // 4.
    BuildRendererIndex();

    // 5. The threshold and shift for the lightmap settings' realtime lightmap indices.
    if (wasLast)
        return kNoAtlasShift;
    // With lo 2 and hi 3 the threshold is 4 and the shift -2: atlases from 4 on have moved down by
    // two, just as atlasIndex did above.
    const uint32_t threshold = uint32_t(int32_t(hi + 1));
    // Made unsigned at 32 bits so that the negative shift fills the upper half and the threshold
    // keeps the lower half to itself.
    const uint32_t shift = uint32_t(int32_t(-(hi - lo + 1)));
    return int64_t((uint64_t(shift) << 32) | threshold);
}

Vector4f ComputeDynamicLightmapST(const EnlightenRendererInformation& record, const Vector4f* ownScaleOffset)
{
    const Vector4f& st = record.dynamicLightmapSTInSystem;
    if (ownScaleOffset == nullptr)
        return st;
    // Factors the renderer's own transform out, so that applying it first and the result second
    // gives st again. For x, st scale 0.5 and offset 0.25 with own scale 2 and offset 0.5 give
    // scale 0.25 and offset 0.25 - 0.5 * 0.25 = 0.125. The own scale must not be zero.
    const float x = st.x * (1.0f / ownScaleOffset->x);
    const float y = st.y * (1.0f / ownScaleOffset->y);
    return Vector4f(x, y, st.z - ownScaleOffset->z * x, st.w - ownScaleOffset->w * y);
}

void CollectSceneObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& objects)
{
    // A null type adds nothing.
    if (type == nullptr)
        return;
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindAllOfType(type, found, false);
    for (Object* object : found)
    {
        // Matches are appended, so what the caller already had in the list stays; persistent
        // objects are left out.
        if (!object->IsPersistent())
            objects.push_back(object);
    }
}

void CollectSceneTerrains(dynamic_array<Object*>& terrains) { CollectSceneObjectsOfType(FindTypeByName("Terrain"), terrains); }

const Hash128* FindHash128(const dynamic_array<Hash128>& hashes, const Hash128& hash, int32_t& position)
{
    for (size_t i = 0; i < hashes.size(); ++i)
    {
        if (hashes[i] == hash)
        {
            position = static_cast<int32_t>(i);
            return &hashes[i];
        }
    }
    // On a miss the position is still written: the last index, or -1 for an empty list. Callers
    // have to test the returned pointer, not the position.
    position = static_cast<int32_t>(hashes.size()) - 1;
    return nullptr;
}
} // namespace morix
