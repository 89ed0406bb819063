/*
 * Keeps a terrain's detail layers as a square grid of patches: it stores and loads them, repairs
 * what does not fit, and reads or edits rectangles of cells. Each patch holds two parallel arrays,
 * a layer index per entry and one block of samples x samples counts per entry, and code that adds
 * or drops an entry must change both. Rectangle calls go through ForEachPatchInRect, which clips
 * to the grid and skips malformed patches. Loaded data should pass CheckConsistency before use,
 * and RemoveInvalidLayers then drops entries without a prototype. An edit marks patches dirty,
 * notifies the owner's users, then clears the marks.
 */
#include "Modules/Terrain/DetailDatabase.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Terrain/TerrainDataOwner.h"
#include "Modules/Terrain/TreeDatabase.h"

namespace morix
{
// The dirty flag is not stored, so a loaded patch keeps the flag it had in memory. Each Align
// follows a byte array, whose length may leave the stream off its alignment.
template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bounds, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}

// The geometry caches are left out, so they must be rebuilt after a load. The prototype reference
// has to be read before the upgrade at the end, which looks at it to choose the mesh flag.
template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    // Data of version 1 drew a mesh exactly when it had a prototype object.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        if (transfer.IsStoredVersion(1))
            usePrototypeMesh = prototype.Get() != nullptr ? 1 : 0;
}

// Both references are kept for life, so the owner and the tree database must outlive this object.
DetailDatabase::DetailDatabase(TerrainDataOwner& owner, TreeDatabase& trees)
    : m_Owner(owner)
    , m_Trees(trees)
    , m_Patches(kMemTerrain)
    , m_DetailPrototypes(kMemTerrain)
    , m_RandomRotations(kMemTerrain)
    , m_PreloadTextureAtlasData(kMemTerrain)
{
}

DetailDatabase::~DetailDatabase()
{
    // A registered atlas belongs to the registry until DestroyAtlas; one built on the loading
    // thread and never registered is only ours.
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0)
        Object::Delete(m_AtlasTexture);
    // Rectangles still pending here were never applied by the main thread, and nothing else frees
    // them.
    if (m_PendingAtlasRects != nullptr)
        MORIX_FREE(kMemGfxThread, m_PendingAtlasRects);
}

// The order and the name strings are the stored format, including the tint's name without the
// prefix the others carry. The patches come before the count and sample size that describe them,
// so they cannot be checked while being read; CheckConsistency does that afterwards.
template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Align();
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Align();
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Align();
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    // The tree lists are written straight into this object's stream, so moving this call changes
    // the stored layout.
    m_Trees.Transfer(transfer);
    // Trees stored before the prefab scale counted keep their old size until upgraded.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        if (transfer.IsStoredVersionAtMost(1))
            m_Trees.SetIgnorePrefabScale(true);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
    transfer.Align();
}

// The Transfer bodies are templates defined in this source file, so other sources can link only
// against what is instantiated here.
MORIX_INSTANTIATE_TRANSFER_ROUTINE(DetailPatch);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(DetailPrototype);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(DetailDatabase);

// The slot is a position in the patch's layerIndices, not a layer index. With 8 samples a side a
// block is 64 counts, so slot 2, sample 10 reads element 2 x 64 + 10 = 138.
int32_t DetailDatabase::GetDensity(int32_t patch, int32_t layerSlot, int32_t sample) const
{
    if (patch < 0 || size_t(patch) >= m_Patches.size() || layerSlot < 0 || sample < 0)
        return 0;
    const DetailPatch& p = m_Patches[size_t(patch)];
    const size_t samples = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    if (size_t(layerSlot) >= p.layerIndices.size() || size_t(sample) >= samples)
        return 0;
    const size_t index = size_t(layerSlot) * samples + size_t(sample);
    // Covers a patch whose counts are shorter than its layer list promises, which data not yet
    // checked may contain.
    return index < p.numberOfObjects.size() ? p.numberOfObjects[index] : 0;
}

void DetailDatabase::CheckConsistency()
{
    // A detail grid beyond 4096 samples or 512 patches a side is no terrain's: hostile data would
    // ask for millions of patches, each a record of its own.
    if (m_PatchCount < 0 || m_PatchSamples < 1 || m_PatchSamples > kMaxPatchSamples || m_PatchCount > kMaxPatchCount ||
        int64_t(m_PatchCount) * m_PatchSamples > kMaxDetailResolution)
    {
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(),
                               "The terrain's detail data stores %d x %d patches of %d samples: the detail grid is emptied", m_PatchCount,
                               m_PatchCount, m_PatchSamples);
        m_PatchCount = 0;
        // A usable sample count is kept; only one out of range becomes 8. It must never stay at 0,
        // since the rectangle code divides by it.
        m_PatchSamples = m_PatchSamples < 1 || m_PatchSamples > kMaxPatchSamples ? 8 : m_PatchSamples;
        m_Patches.clear();
        return;
    }
    const size_t wanted = size_t(m_PatchCount) * size_t(m_PatchCount);
    const size_t samples = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    // The old size is compared before the resize hides the difference. Patches added by the resize
    // are empty, which passes the test below: no entries, no counts.
    bool repaired = m_Patches.size() != wanted;
    m_Patches.resize(wanted, true);
    // Only the mismatched patch is emptied, the others keep their layers. With 8 samples a side, a
    // patch listing two layers must hold 128 counts.
    for (DetailPatch& patch : m_Patches)
        if (patch.numberOfObjects.size() != samples * patch.layerIndices.size())
        {
            patch.layerIndices.clear();
            patch.numberOfObjects.clear();
            repaired = true;
        }
    // One message stands for all repairs, however many patches were hit.
    if (repaired)
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(),
                               "The terrain's detail patches do not match %d x %d patches of %d samples: the mismatched ones are emptied",
                               m_PatchCount, m_PatchCount, m_PatchSamples);
}

// ---------------------------------------------------------------------------------------------
// Layers

namespace
{
const char* const kZeroDetailResolution = "Terrain has zero detail resolution";

// Takes 64 bits so that a rectangle end beyond the 32-bit range is clamped first and narrowed
// afterwards.
int32_t ClampDetail(int64_t value, int32_t low, int32_t high) { return int32_t(std::clamp<int64_t>(value, low, high)); }

// The elements a width x height block needs: 0 for an empty rectangle; computed in 64 bits so
// that hostile sizes cannot wrap.
uint64_t DetailBlockElements(int32_t width, int32_t height) { return width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0; }

// Guards the callers' arrays before any cell is touched: a 3 x 4 block needs 12 values. An empty
// rectangle needs none and passes, and the patch walk then visits nothing.
bool DetailBlockFits(InstanceID owner, const char* operation, int32_t width, int32_t height, size_t count)
{
    const uint64_t wanted = DetailBlockElements(width, height);
    if (wanted <= count)
        return true;
    MORIX_LOG_ERROR_OBJECT(owner, "DetailDatabase.%s: a block of %d x %d needs %llu values, %llu given", operation, width, height,
                           static_cast<unsigned long long>(wanted), static_cast<unsigned long long>(count));
    return false;
}
} // namespace

// Turns a rectangle of terrain cells into half-open cell ranges per patch. With 8 samples and 4
// patches a side, x from 6 over 10 cells ends at 16: patch 0 gets cells 6 to 8, patch 1 gets 0 to
// 8, and patch 2, picked by 16 / 8, gets 0 to 0 and is skipped. A negative start clamps to cell 0
// of patch 0.
template<class Visit>
void DetailDatabase::ForEachPatchInRect(int32_t xBase, int32_t yBase, int32_t width, int32_t height, Visit&& visit) const
{
    const int32_t S = m_PatchSamples, C = m_PatchCount;
    if (C < 1 || S < 1 || width <= 0 || height <= 0)
        return;
    // 64-bit ends: xBase + width must not wrap for hostile rectangles.
    const int64_t xEnd = int64_t(xBase) + width, yEnd = int64_t(yBase) + height;
    const int32_t px0 = ClampDetail(xBase / S, 0, C - 1), py0 = ClampDetail(yBase / S, 0, C - 1);
    const int32_t px1 = ClampDetail(xEnd / S, 0, C - 1), py1 = ClampDetail(yEnd / S, 0, C - 1);
    for (int32_t py = py0; py <= py1; ++py)
    {
        // The first cell clamps to S, not S - 1: a rectangle starting past the grid's last
        // patch would otherwise take that patch's last cell, an element before its array.
        const int64_t originY = int64_t(py) * S;
        const int32_t sy0 = ClampDetail(yBase - originY, 0, S), sy1 = ClampDetail(yEnd - originY, 0, S);
        for (int32_t px = px0; px <= px1; ++px)
        {
            const int64_t originX = int64_t(px) * S;
            const int32_t sx0 = ClampDetail(xBase - originX, 0, S), sx1 = ClampDetail(xEnd - originX, 0, S);
            const size_t index = size_t(px) + size_t(py) * size_t(C);
            // The shape test protects the visitors, which index whole blocks without checks of
            // their own. It runs right before the visit, so a visitor may resize its own patch's
            // arrays but must not resize the grid.
            if (sx0 >= sx1 || sy0 >= sy1 || index >= m_Patches.size() || !IsPatchWellFormed(m_Patches[index]))
                continue;
            visit(index, px, py, sx0, sx1, sy0, sy1);
        }
    }
}

void DetailDatabase::SetDetailResolution(int32_t patchCount, int32_t patchSamples)
{
    if (patchCount < 0 || patchCount > kMaxPatchCount || patchSamples < 1 || patchSamples > kMaxPatchSamples ||
        int64_t(patchCount) * patchSamples > kMaxDetailResolution)
    {
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(),
                               "The detail resolution of %d patches of %d samples is out of range: nothing changes", patchCount,
                               patchSamples);
        return;
    }
    m_PatchCount = patchCount;
    m_PatchSamples = patchSamples;
    // Clearing first makes every patch a new one. A resize alone would keep old patches whose
    // blocks were cut for the former sample count.
    m_Patches.clear();
    m_Patches.resize(size_t(patchCount) * size_t(patchCount), true);
}

// Works per patch, not per cell: a layer is reported when a touched patch lists it, even if it has
// no object inside the rectangle.
int32_t DetailDatabase::GetSupportedLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t* out,
                                           size_t outCapacity) const
{
    if (m_PatchCount < 1)
    {
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), kZeroDetailResolution);
        return 0;
    }
    // Layer indices are bytes: 256 flags cover every index a patch can name.
    bool present[256] = {};
    ForEachPatchInRect(xBase, yBase, width, height, [&](size_t patch, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
        for (uint8_t layer : m_Patches[patch].layerIndices)
            present[layer] = true;
    });
    int32_t count = 0;
    // Walking the flags in index order gives the ascending result without sorting or duplicates.
    for (int32_t layer = 0; layer < 256; ++layer)
        if (present[layer] && IsLayerValid(uint8_t(layer)))
        {
            if (out != nullptr && size_t(count) < outCapacity)
                out[count] = layer;
            // Counts past the capacity as well, so the result can exceed what was written; a call
            // with a null array yields the size to allocate.
            ++count;
        }
    return count;
}

// Patches that do not list the layer write nothing, so the array's earlier values stay there and a
// caller wanting zeros must fill it beforehand.
void DetailDatabase::GetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, int32_t* out,
                              size_t outCount) const
{
    if (m_PatchCount < 1)
    {
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), kZeroDetailResolution);
        return;
    }
    if (out == nullptr || !DetailBlockFits(m_Owner.GetOwnerInstanceID(), "GetLayer", width, height, outCount))
        return;
    const int32_t S = m_PatchSamples;
    const size_t block = size_t(S) * size_t(S);
    ForEachPatchInRect(
        xBase, yBase, width, height, [&](size_t index, int32_t px, int32_t py, int32_t sx0, int32_t sx1, int32_t sy0, int32_t sy1) {
            const DetailPatch& patch = m_Patches[index];
            for (size_t k = 0; k < patch.layerIndices.size(); ++k)
            {
                if (patch.layerIndices[k] != layer)
                    continue;
                const uint8_t* counts = patch.numberOfObjects.data() + k * block;
                for (int32_t sy = sy0; sy < sy1; ++sy)
                {
                    // Row and column are relative to the rectangle. With 8 samples, xBase 6, yBase
                    // 0 and width 10, cell (2, 3) of patch (1, 0) is column 8 + 2 - 6 = 4 in row
                    // 3, so out[34] takes count 2 + 8 x 3 = 26 of the block.
                    const int64_t row = int64_t(py) * S + sy - yBase;
                    for (int32_t sx = sx0; sx < sx1; ++sx)
                        out[size_t(int64_t(px) * S + sx - xBase + int64_t(width) * row)] = counts[size_t(sx) + size_t(S) * size_t(sy)];
                }
            }
        });
}

void DetailDatabase::SetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, const int32_t* values,
                              size_t valueCount)
{
    if (layer < 0 || size_t(layer) >= m_DetailPrototypes.size())
    {
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), "Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    if (m_PatchCount < 1)
    {
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), kZeroDetailResolution);
        return;
    }
    if (values == nullptr || !DetailBlockFits(m_Owner.GetOwnerInstanceID(), "SetLayer", width, height, valueCount))
        return;
    const int32_t S = m_PatchSamples;
    const size_t block = size_t(S) * size_t(S);
    ForEachPatchInRect(
        xBase, yBase, width, height, [&](size_t index, int32_t px, int32_t py, int32_t sx0, int32_t sx1, int32_t sy0, int32_t sy1) {
            DetailPatch& patch = m_Patches[index];
            const auto found = std::find(patch.layerIndices.begin(), patch.layerIndices.end(), uint8_t(layer));
            size_t k = size_t(found - patch.layerIndices.begin());
            // A patch new to the layer gets an entry and a zeroed block, both at the end, so they
            // share the position k. If the values written are all zero too, the block is removed
            // again below and the patch is neither altered nor dirty.
            if (found == patch.layerIndices.end())
            {
                patch.layerIndices.push_back(uint8_t(layer));
                patch.numberOfObjects.resize_initialized(patch.numberOfObjects.size() + block, uint8_t(0));
                k = patch.layerIndices.size() - 1;
            }
            // Taken after the possible growth above, which may move the storage.
            uint8_t* counts = patch.numberOfObjects.data() + k * block;
            // Row by row through plain pointers; the change test folds into one flag, so the
            // loop has no branch per cell.
            uint32_t changed = 0, any = 0;
            for (int32_t sy = sy0; sy < sy1; ++sy)
            {
                // Points at the first value of this row within the patch's range; the source
                // advances by the rectangle's width per row, the target by the patch's side.
                const int32_t* source = values + size_t(int64_t(px) * S + sx0 - xBase + int64_t(width) * (int64_t(py) * S + sy - yBase));
                uint8_t* target = counts + size_t(S) * size_t(sy) + size_t(sx0);
                for (int32_t n = 0; n < sx1 - sx0; ++n)
                {
                    const uint8_t value = uint8_t(std::clamp(source[n], 0, 255));
                    // The exclusive or is zero only for equal counts, so one differing cell leaves
                    // a bit set in the flag. A value of 300 is stored as 255 and -4 as 0.
                    changed |= uint32_t(target[n] ^ value);
                    any |= value;
                    target[n] = value;
                }
            }
            if (changed != 0)
                patch.dirty = 1;
            // A count written above zero keeps the block; only otherwise is all of it read.
            for (size_t c = 0; any == 0 && c < block; ++c)
                any |= counts[c];
            // Dropping the block and its entry together keeps the arrays in step: with layers 3
            // and 7 and blocks of 64, removing the first moves layer 7 to entry 0 and its counts
            // to 0 to 63. IsPatchEmpty relies on such blocks being gone.
            if (any == 0)
            {
                patch.numberOfObjects.erase(patch.numberOfObjects.begin() + k * block, patch.numberOfObjects.begin() + (k + 1) * block);
                patch.layerIndices.erase(patch.layerIndices.begin() + k);
            }
        });
    // The users are told while the dirty flags still stand, so they can ask which patches changed;
    // clearing first would hide the edit from them. This happens even if no cell changed.
    m_Owner.NotifyUsers(kTerrainChangedDetails);
    ResetDirtyDetails();
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = 0;
}

// Neither marks patches dirty nor notifies the users, so meshes already built from the removed
// entries are not refreshed by this call.
void DetailDatabase::RemoveInvalidLayers()
{
    const size_t block = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    bool removed[256] = {};
    for (DetailPatch& patch : m_Patches)
        for (size_t k = 0; k < patch.layerIndices.size();)
        {
            // After a removal k stays put, because the next entry has moved into its place;
            // advancing would skip it.
            const uint8_t layer = patch.layerIndices[k];
            if (IsLayerValid(layer))
            {
                ++k;
                continue;
            }
            // Flagged per index, so a layer missing from many patches is reported once.
            removed[layer] = true;
            // The consistency check made every patch hold a block per entry; a patch not
            // checked yet loses what it has of the block.
            const size_t first = std::min(k * block, patch.numberOfObjects.size());
            const size_t last = std::min((k + 1) * block, patch.numberOfObjects.size());
            patch.numberOfObjects.erase(patch.numberOfObjects.begin() + first, patch.numberOfObjects.begin() + last);
            patch.layerIndices.erase(patch.layerIndices.begin() + k);
        }
    for (int32_t layer = 0; layer < 256; ++layer)
        if (removed[layer])
            MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), "Detail removed: invalid detail layer %d", layer);
}

void DetailDatabase::RemoveDetailPrototype() { MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), "only implemented in editor"); }

// Each axis is tested by itself, since the combined index would let a bad x slip into the next
// row: in a grid of 4, (4, 0) would give index 4, which is patch (0, 1).
const DetailPatch* DetailDatabase::FindPatch(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount)
        return nullptr;
    const size_t index = size_t(x) + size_t(y) * size_t(m_PatchCount);
    return index < m_Patches.size() ? &m_Patches[index] : nullptr;
}

// An empty patch passes, as 0 equals 0 blocks. Code that computes a block's address from its entry
// depends on this holding.
bool DetailDatabase::IsPatchWellFormed(const DetailPatch& patch) const
{
    return patch.numberOfObjects.size() == patch.layerIndices.size() * size_t(m_PatchSamples) * size_t(m_PatchSamples);
}

// Looks for stored blocks, not for objects: a loaded patch that holds a block of zeros counts as
// not empty.
bool DetailDatabase::IsPatchEmpty(int32_t x, int32_t y) const
{
    const DetailPatch* patch = FindPatch(x, y);
    return patch == nullptr || patch->numberOfObjects.empty();
}

// SetLayer clears all flags before it returns, so the marks of its edit can be seen only from
// within the notification it sends.
bool DetailDatabase::IsPatchDirty(int32_t x, int32_t y) const
{
    const DetailPatch* patch = FindPatch(x, y);
    return patch != nullptr && patch->dirty != 0;
}
} // namespace morix
