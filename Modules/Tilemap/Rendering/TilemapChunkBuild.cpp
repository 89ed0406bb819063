/*
 * Turns one chunk's cells into vertex and index data in two passes that share only a snapshot of
 * the sprites. CreateTilemapSpriteSnapshot resolves sprites, textures and material channels first;
 * BuildChunkTiles then sorts tiles into batches and adds up their vertices and indices;
 * BuildChunkMeshes sizes each mesh from those totals and writes the tiles one after another. The
 * totals must match what is written, so both passes take their counts from the same snapshot
 * meshes. References carry lifetime across the jobs: the rebuild job and each batch hold the
 * snapshot, and a build holds its geometry until BuildChunkMeshesJob drops it.
 */
#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Geometry/BatchCopy.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Modules/Grid/CellLayout.h"
#include "Modules/Tilemap/Rendering/TilemapChunkCache.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// The channels a material's pass may ask of the meshes beyond positions and coordinates.
constexpr uint32_t kPassChannelBits = kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTangent;
// A batch keeps room for at most this many tiles up front (a chunk of many cells would
// otherwise reserve far more than a batch can hold).
constexpr uint32_t kBatchReserveLimit = 1333;

// Leaves the entry at its defaults when the id is zero or the sprite cannot be resolved. Its null
// mesh then makes BuildChunkTiles skip every tile that names it, so a missing sprite costs no
// batch. A sprite without a texture still gets its mesh and is batched under texture id 0.
void FillEntry(TilemapSpriteEntry& entry, InstanceID spriteID)
{
    if (spriteID == 0)
        return;
    Sprite* sprite = PPtr<Sprite>::FromInstanceID(spriteID).Get();
    if (sprite == nullptr)
        return;
    // The render data is read only after this call has prepared it; texture and mesh below both
    // come from it.
    sprite->PrepareRenderData(false);
    const SpriteRenderData& data = sprite->GetRenderData();
    if (data.texture.GetInstanceID() != 0)
    {
        if (const Texture2D* texture = data.texture.Get())
        {
            const float width = float(texture->GetDataWidth());
            const float height = float(texture->GetDataHeight());
            entry.textureID = int32_t(texture->GetTextureID());
            // A 64 x 32 texture gives (0.015625, 0.03125, 64, 32). A zero side gives 0 instead of
            // a division by zero.
            entry.texelSize = Vector4f(width != 0.0f ? 1.0f / width : 0.0f, height != 0.0f ? 1.0f / height : 0.0f, width, height);
        }
    }
    // The reference taken here belongs to the entry and is given back by the snapshot's last
    // Release.
    entry.mesh = data.AcquireMeshData();
}

// Whether a 16-bit sprite mesh's indices all name its own vertices (a 32-bit mesh is checked
// index by index as it is written).
bool ShortIndicesValid(const MeshSharedData& mesh, uint32_t count, uint32_t vertexCount)
{
    // True here means only that nothing was checked: WriteTileIndices does not read shortValid for
    // a 32-bit mesh.
    if (mesh.indexFormat == kMeshIndexFormat32)
        return true;
    const uint16_t* source = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
    for (uint32_t i = 0; i < count; ++i)
        if (source[i] >= vertexCount)
            return false;
    return true;
}

// The sprite mesh's indices moved by offset into out. A mesh whose indices do not name its own
// vertices (or do not fit 16 bits) draws nothing: its triangles collapse onto one vertex.
// shortValid is ShortIndicesValid of the mesh, worked out once per sprite.
void WriteTileIndices(uint16_t* out, const MeshSharedData& mesh, uint32_t count, uint32_t vertexCount, uint32_t offset, bool shortValid)
{
    // Once one index is out of range, valid stays false, and the fill at the end also overwrites
    // the indices already written. With 4 vertices and offset 100, the indices 0, 1, 7 first give
    // 100, 101, 100 and end as 100, 100, 100.
    bool valid = true;
    if (mesh.indexFormat == kMeshIndexFormat32)
    {
        const uint8_t* bytes = mesh.indexBuffer.data();
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t index = 0;
            std::memcpy(&index, bytes + size_t(i) * 4, 4);
            valid = valid && index < vertexCount;
            // The sum fits 16 bits because a batch holds at most 65534 vertices, so the highest
            // index it can name is 65533.
            out[i] = static_cast<uint16_t>(valid ? index + offset : offset);
        }
    }
    else
    {
        const uint16_t* source = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
        valid = shortValid;
        if (valid)
            CopyShiftedBatchIndices(out, source, count, int32_t(offset), false, false);
    }
    if (!valid)
        std::fill(out, out + count, static_cast<uint16_t>(offset));
}

// The local positions of one chunk's cells: the grid's spacing and axis order read once, then
// the tilemap's own arithmetic for a rectangle cell. Without a grid, for another layout or with
// rows counted from the top, each cell asks the tilemap.
class ChunkCellPlacement
{
public:
    explicit ChunkCellPlacement(const Tilemap& tilemap) : m_Tilemap(tilemap)
    {
        const Grid* grid = tilemap.GetGrid();
        // The direct path is taken only when the grid's layout resolves to the rectangle
        // operations themselves, compared by address. Its result has to agree with
        // Tilemap::CellToLocal, so a change to the rectangle arithmetic there must be made in
        // ToLocal too.
        m_Direct = grid != nullptr && &GetCellLayoutOps(grid->GetCellLayout()) == &RectangleCellLayout &&
                   !TestFaultTakesEffect(kTestFaultTileRowsFromTop);
        if (m_Direct)
        {
            m_Spacing = grid->GetCellSize() + grid->GetCellGap();
            m_Swizzle = grid->GetCellSwizzle();
        }
    }

    Vector3f ToLocal(const Vector3Int& cell) const
    {
        if (!m_Direct)
            return m_Tilemap.CellToLocal(cell);
        // With a cell size of (1, 1, 0) and a gap of (0.5, 0, 0) the spacing is (1.5, 1, 0), and
        // cell (4, 2, 0) lands at (6, 2, 0) before the axes are swapped.
        const Vector3f local = Scale(m_Spacing, Vector3f(float(cell.x), float(cell.y), float(cell.z)));
        return m_Swizzle == kCellSwizzleXYZ ? local : Swizzle(m_Swizzle, local);
    }

private:
    const Tilemap& m_Tilemap;
    bool m_Direct = false;
    Vector3f m_Spacing{0.0f, 0.0f, 0.0f};
    int32_t m_Swizzle = kCellSwizzleXYZ;
};

// Ends the walk along one row. It relies on the tile map being ordered by y, then x, then z. A
// cell at endX whose z is the lowest int32 still counts as this chunk's, because the next chunk's
// walk starts at z -2147483647 and so passes it by; the two limits must change together.
bool IsBeforeRowEnd(const Vector3Int& cell, int32_t y, int64_t endX)
{
    if (cell.y != y)
        return false;
    return int64_t(cell.x) < endX || (int64_t(cell.x) == endX && cell.z < -2147483647);
}
} // namespace

// A trailing partial index is dropped by the division: 13 bytes of 16-bit indices count as 6. Both
// passes size and write with this count, so it must stay the same for one mesh throughout a build.
uint32_t TilemapMeshIndexCount(const MeshSharedData& mesh)
{
    return static_cast<uint32_t>(mesh.indexBuffer.size() / (mesh.indexFormat == kMeshIndexFormat32 ? 4 : 2));
}

// The result points into the vertex data and owns nothing, so the mesh must outlive it. During a
// mesh build the batch's snapshot reference guarantees that.
DynamicBatchVertexSource TilemapMeshVertexSource(const VertexData& data)
{
    DynamicBatchVertexSource source;
    source.vertices = data.GetDataPtr();
    source.stride = data.GetStream(0).stride;
    source.channelMask = data.GetChannelMask();
    source.vertexCount = data.GetVertexCount();
    source.streamCount = uint32_t(data.GetActiveStreamCount());
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = data.GetChannel(c);
        source.channelOffsets[c] = info.offset;
        source.channelFormats[c] = info.format;
        source.channelDimensions[c] = info.dimension;
        source.channelStreams[c] = info.stream;
    }
    // A source whose stream 0 does not start the block is read from its start.
    if (data.GetStream(0).offset != 0)
        source.vertices = data.GetDataPtr() != nullptr ? data.GetDataPtr() + data.GetStream(0).offset : nullptr;
    return source;
}

void TilemapSpriteSnapshot::Release()
{
    // Acquire-release order lets the thread that drops the last reference see everything the other
    // holders did before it frees the meshes. Mesh jobs on several workers may get here at the
    // same time.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    for (TilemapSpriteEntry& entry : entries)
        ReleaseMeshSharedData(entry.mesh);
    TilemapSpriteSnapshot* self = this;
    MORIX_DELETE(self, kMemTempJobAlloc);
}

// Starts with one reference, which the caller owns. Tile sprites come first and frame sprites
// after them in one array, so frame sprite k is entry spriteCount + k; BuildChunkTiles depends on
// that order.
TilemapSpriteSnapshot* CreateTilemapSpriteSnapshot(const Tilemap& tilemap, const Material* material)
{
    TilemapSpriteSnapshot* snapshot = MORIX_NEW(TilemapSpriteSnapshot, kMemTempJobAlloc);
    if (snapshot == nullptr)
        return nullptr;
    const Tilemap::SpriteEntries& sprites = tilemap.GetTileSpriteArray();
    const Tilemap::SpriteEntries& frames = tilemap.GetFrameSpriteArray();
    snapshot->entries.resize_initialized(sprites.size() + frames.size(), TilemapSpriteEntry());
    snapshot->spriteCount = uint32_t(sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i)
        FillEntry(snapshot->entries[i], sprites[i].m_Data.GetInstanceID());
    for (size_t i = 0; i < frames.size(); ++i)
        FillEntry(snapshot->entries[sprites.size() + i], frames[i].m_Data.GetInstanceID());
    // Colour is asked for even without a material, so every batch mesh has a channel for the
    // tile's tinted colour.
    snapshot->channelMask = kShaderChannelMaskColor;
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (material != nullptr && context != nullptr)
    {
        // Setting a pass needs a non-const material. This is one reason the snapshot is made on
        // the main thread and not in a job.
        Material& writable = const_cast<Material&>(*material);
        const int32_t passes = writable.GetPassCount();
        for (int32_t pass = 0; pass < passes; ++pass)
        {
            const int32_t channels = writable.SetPassOfSubShader(pass, *context, 0, true);
            // As an unsigned mask, -1 would have every bit set and add normal, colour and tangent
            // together, so that result is left out.
            if (channels != -1)
                snapshot->channelMask |= uint32_t(channels) & kPassChannelBits;
        }
    }
    return snapshot;
}

// Only reads the tilemap and the snapshot and writes only to its own build, so several chunks can
// be filled at once. Batches are appended to whatever the build already holds, and their order is
// the order in which tiles first needed them.
void BuildChunkTiles(const TilemapRebuildJob& job, const Vector2Int& coordinate, TilemapChunkBuild& build)
{
    const Tilemap& tilemap = *job.tilemap;
    const TilemapSpriteSnapshot& snapshot = *job.snapshot;
    // A chunk size below 1 is taken as 1, which keeps the row loop and the cell range from being
    // empty. Coordinates are widened to 64 bits because chunk times size can leave the int32
    // range.
    const int64_t sx = job.chunkSize.x < 1 ? 1 : job.chunkSize.x;
    const int64_t sy = job.chunkSize.y < 1 ? 1 : job.chunkSize.y;
    const bool rowsDown = job.sortOrder == kTilemapSortTopLeft || job.sortOrder == kTilemapSortTopRight;
    const bool reverseRows = job.sortOrder == kTilemapSortBottomRight || job.sortOrder == kTilemapSortTopRight;
    // The anchor is the same offset for every cell, so it is worked out once and added to each
    // tile's translation.
    const Vector3f anchor = tilemap.CellToLocalInterpolated(tilemap.GetTileAnchorInCell());
    const ChunkCellPlacement placement(tilemap);
    const Matrix4x4f orientation = tilemap.GetOrientationMatrix();
    const Matrix4x4f identity = Matrix4x4f::Identity();
    // A bytewise comparison is enough: a matrix that equals identity in value but not in bits,
    // such as one with a negative zero, merely takes the multiplication below.
    const bool identityOrientation = std::memcmp(orientation.m_Data, identity.m_Data, sizeof(identity.m_Data)) == 0;
    const Tilemap::TileMap& tiles = tilemap.GetTiles();
    const Tilemap::MatrixEntries& matrices = tilemap.GetTileMatrixArray();
    const Tilemap::ColorEntries& colors = tilemap.GetTileColorArray();
    const uint32_t total = snapshot.GetTotalCount();
    const uint64_t reserve = std::min<uint64_t>(uint64_t(sx) * uint64_t(sy), kBatchReserveLimit);
    const int64_t x0 = int64_t(coordinate.x) * sx;
    const int64_t x1 = x0 + sx;
    uint32_t countedEntry = UINT32_MAX;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t meshChannels = 0;
    for (int64_t r = 0; r < sy; ++r)
    {
        // With 16 rows per chunk, chunk row 1 covers y 16 to 31: the walk starts at 31 and goes
        // down for the top orders, and starts at 16 and goes up otherwise.
        const int64_t y64 = rowsDown ? int64_t(coordinate.y) * sy + sy - 1 - r : int64_t(coordinate.y) * sy + r;
        // Rows or columns wholly outside int32 can hold no tile, and the casts below need values
        // in range.
        if (y64 < INT32_MIN || y64 > INT32_MAX || x1 <= INT32_MIN || x0 > INT32_MAX)
            continue;
        const int32_t y = int32_t(y64);
        const Vector3Int start(x0 < INT32_MIN ? INT32_MIN : int32_t(x0), y, x0 < INT32_MIN ? INT32_MIN : -2147483647);
        for (auto it = tiles.lower_bound(start); it != tiles.end() && IsBeforeRowEnd(it->first, y, x1); ++it)
        {
            const Tile& tile = it->second;
            uint32_t entryIndex = tile.m_TileSpriteIndex;
            if ((tile.m_TileFlags & kTileFlagFrameSpriteSet) != 0)
            {
                const uint32_t k = tile.m_FrameSpriteIndex;
                // With 5 tile sprites and 3 frame sprites, frame index 1 becomes entry 6.
                entryIndex = k < total - snapshot.spriteCount ? snapshot.spriteCount + k : k;
            }
            if (entryIndex >= total || snapshot.entries[entryIndex].mesh == nullptr)
                continue;
            const TilemapSpriteEntry& entry = snapshot.entries[entryIndex];
            // Runs of tiles share a sprite: its counts and channels are read when it changes.
            if (entryIndex != countedEntry)
            {
                countedEntry = entryIndex;
                vertices = entry.mesh->vertexData.GetVertexCount();
                indices = TilemapMeshIndexCount(*entry.mesh);
                meshChannels = entry.mesh->vertexData.GetChannelMask();
            }
            // A sprite mesh beyond one batch's limits would overflow 16-bit indices: not drawn.
            if (vertices > kTilemapBatchMaxVertices || indices > kTilemapBatchMaxIndices)
                continue;
            TilemapChunkBatch* batch = nullptr;
            for (TilemapChunkBatch& candidate : build.batches)
            {
                // The first batch that fits wins, even if a later one was opened since. For quads
                // of 4 vertices and 6 indices, 666 tiles use 3996 indices, and the next would
                // reach 4002, so it opens a new batch. The channel test lets a mesh with fewer
                // channels join, since the mesh pass makes up what is missing, but never one with
                // a channel the batch would lose.
                if (candidate.textureID == entry.textureID && candidate.vertexTotal + vertices <= kTilemapBatchMaxVertices &&
                    candidate.indexTotal + indices <= kTilemapBatchMaxIndices && (meshChannels & ~candidate.channelMask) == 0)
                {
                    batch = &candidate;
                    break;
                }
            }
            if (batch == nullptr)
            {
                // Adding a batch can move the others in memory, so the pointer is taken from the
                // new element and looked up afresh for each tile.
                batch = &build.batches.emplace_back();
                batch->tiles.reserve(size_t(reserve));
                batch->channelMask = meshChannels | snapshot.channelMask;
                batch->tint = tilemap.GetTilemapColor();
                batch->textureID = entry.textureID;
                batch->texelSize = entry.texelSize;
                // Each batch takes its own reference because its mesh job may still run after the
                // rebuild job has dropped its own.
                batch->snapshot = job.snapshot->Retain();
                // Zero is right even for a batch opened in the middle of a row: all its tiles so
                // far come from this row.
                batch->rowStart = 0;
            }
            batch->vertexTotal += vertices;
            batch->indexTotal += indices;
            // Every field is written below: the record is not cleared first.
            const size_t at = batch->tiles.size();
            batch->tiles.resize_uninitialized(at + 1);
            TilemapTileRecord& record = batch->tiles[at];
            record.entryIndex = int32_t(entryIndex);
            const Matrix4x4f& tileMatrix = tile.m_TileMatrixIndex < matrices.size() ? matrices[tile.m_TileMatrixIndex].m_Data : identity;
            record.matrix = identityOrientation ? tileMatrix : orientation * tileMatrix;
            const Vector3f cell = placement.ToLocal(it->first);
            // Cell and anchor are added to the translation after the multiplication, so the
            // orientation turns the tile in place and does not move its cell.
            record.matrix(0, 3) += cell.x + anchor.x;
            record.matrix(1, 3) += cell.y + anchor.y;
            record.matrix(2, 3) += cell.z + anchor.z;
            record.color = tile.m_TileColorIndex < colors.size() ? colors[tile.m_TileColorIndex].m_Data : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        }
        if (reverseRows)
        {
            for (TilemapChunkBatch& batch : build.batches)
            {
                // The map yields a row by rising x only. For the right-hand orders, each batch's
                // tiles added in this row are turned round, and rowStart then moves to the end so
                // that later rows leave them alone.
                std::reverse(batch.tiles.begin() + batch.rowStart, batch.tiles.end());
                batch.rowStart = uint32_t(batch.tiles.size());
            }
        }
    }
}

// Without a geometry it returns early and the batches keep their snapshot references;
// BuildChunkMeshesJob releases those.
void BuildChunkMeshes(TilemapChunkBuild& build)
{
    TilemapChunkGeometry* geometry = build.geometry;
    if (geometry == nullptr)
        return;
    geometry->tileCount = 0;
    geometry->meshes.resize_initialized(build.batches.size(), TilemapChunkMesh());
    for (size_t b = 0; b < build.batches.size(); ++b)
    {
        TilemapChunkBatch& batch = build.batches[b];
        MeshSharedData* mesh = CreateMeshSharedData(kMemVertexData);
        // The mesh is stored before it is shaped, so the geometry owns it even when the room for
        // its vertices or indices cannot be had. The entry's mesh is null if creation itself
        // failed.
        geometry->meshes[b] = TilemapChunkMesh{mesh, batch.textureID, batch.texelSize};
        bool shaped =
            mesh != nullptr && mesh->vertexData.Resize(batch.vertexTotal, batch.channelMask, kShaderChannelMaskAll & ~batch.channelMask,
                                                       DefaultStreamLayout, DefaultChannelFormats);
        if (shaped)
        {
            // Every tile below writes its indices (its own or collapsed ones): not cleared first.
            // Without the room for them the batch gets no geometry.
            mesh->indexBuffer.resize_uninitialized(size_t(batch.indexTotal) * 2);
            shaped = mesh->indexBuffer.size() == size_t(batch.indexTotal) * 2;
        }
        if (shaped)
        {
            mesh->indexFormat = kMeshIndexFormat16;
            SubMesh& subMesh = mesh->subMeshes.emplace_back();
            subMesh.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
            subMesh.firstByte = 0;
            subMesh.indexCount = batch.indexTotal;
            subMesh.topology = kMeshTopologyTriangles;
            subMesh.vertexCount = batch.vertexTotal;
            uint8_t* vertexOut = mesh->vertexData.GetDataPtr();
            const uint32_t stride = mesh->vertexData.GetStream(0).stride;
            uint16_t* indexOut = reinterpret_cast<uint16_t*>(mesh->indexBuffer.data());
            uint32_t offset = 0;
            // Tiles of one sprite in a row share the source layout, and tiles of one colour the
            // packed colour: each is worked out when it changes.
            int32_t preparedEntry = -1;
            const MeshSharedData* sprite = nullptr;
            DynamicBatchVertexSource source;
            BatchVertexCopy pieces;
            BatchVertexFlags transform = kBatchVertexFlagsNone;
            bool copyable = false;
            bool shortValid = true;
            uint32_t vertices = 0, indices = 0;
            ColorRGBA packedFrom(-1.0f, -1.0f, -1.0f, -1.0f);
            uint32_t word = 0;
            for (const TilemapTileRecord& tile : batch.tiles)
            {
                if (tile.entryIndex != preparedEntry)
                {
                    preparedEntry = tile.entryIndex;
                    sprite = batch.snapshot->entries[size_t(tile.entryIndex)].mesh;
                    // Channels the batch has but this sprite lacks are made up by the copy, so all
                    // vertices of the batch share one layout.
                    const uint32_t missing = batch.channelMask & ~sprite->vertexData.GetChannelMask();
                    uint32_t flags = kBatchNegateMadeUp;
                    if ((missing & kShaderChannelMaskNormal) != 0)
                        flags |= kBatchMakeNormal;
                    if ((missing & kShaderChannelMaskColor) != 0)
                        flags |= kBatchWriteColor;
                    if ((missing & kShaderChannelMaskTangent) != 0)
                        flags |= kBatchMakeTangent;
                    transform = static_cast<BatchVertexFlags>(flags);
                    vertices = sprite->vertexData.GetVertexCount();
                    indices = TilemapMeshIndexCount(*sprite);
                    source = TilemapMeshVertexSource(sprite->vertexData);
                    shortValid = ShortIndicesValid(*sprite, indices, vertices);
                    // A sprite mesh whose layout the batch cannot hold leaves zeros and draws nothing.
                    copyable = PrepareBatchVertexCopy(source, batch.channelMask, transform, pieces) && pieces.stride == stride;
                }
                const ColorRGBA tinted(tile.color.r * batch.tint.r, tile.color.g * batch.tint.g, tile.color.b * batch.tint.b,
                                       tile.color.a * batch.tint.a);
                // The start value has negative components, so a first colour of zero or more is
                // always packed.
                if (!(tinted == packedFrom))
                {
                    packedFrom = tinted;
                    const ColorRGBA32 packed = ConvertSpriteColor32(tinted, build.linearColors);
                    std::memcpy(&word, &packed, sizeof(word));
                }
                if (copyable)
                {
                    CopyPreparedBatchVertices(vertexOut, tile.matrix, source, pieces, 0, vertices, transform, word);
                    WriteTileIndices(indexOut, *sprite, indices, vertices, offset, shortValid);
                }
                else
                {
                    // A sprite without vertices has none to clear: with none in the whole chunk
                    // the vertex output is not even allocated.
                    if (vertices > 0)
                        std::memset(vertexOut, 0, size_t(vertices) * stride);
                    // All the tile's indices name one vertex, so its triangles have no area, while
                    // the tile still fills its share of the index buffer.
                    std::fill(indexOut, indexOut + indices, static_cast<uint16_t>(offset));
                }
                // The outputs move on for undrawn tiles too. Otherwise later tiles would be
                // written at places that no longer agree with the totals counted in
                // BuildChunkTiles.
                vertexOut += size_t(vertices) * stride;
                indexOut += indices;
                offset += vertices;
            }
        }
        // Counts the tiles placed in batches, including those of a batch that got no geometry.
        geometry->tileCount += int32_t(batch.tiles.size());
        batch.tiles.clear();
        if (batch.snapshot != nullptr)
            batch.snapshot->Release();
        // Cleared so that the loop in BuildChunkMeshesJob does not release the same reference
        // twice.
        batch.snapshot = nullptr;
    }
}

// coordinates and builds run in parallel: entry i of one belongs to entry i of the other. Each
// index touches only its own build.
void BuildChunkTilesJob(void* jobData, uint32_t index)
{
    TilemapRebuildJob& job = *static_cast<TilemapRebuildJob*>(jobData);
    if (index < job.builds.size())
        BuildChunkTiles(job, job.coordinates[index], *job.builds[index]);
}

// Drops only the job's own snapshot reference. The builds it points to are not freed here; each is
// freed by BuildChunkMeshesJob.
void FreeTilemapRebuildJob(TilemapRebuildJob* job)
{
    if (job == nullptr)
        return;
    if (job->snapshot != nullptr)
        job->snapshot->Release();
    job->snapshot = nullptr;
    MORIX_DELETE(job, kMemTempJobAlloc);
}

void ReleaseRebuildJob(void* jobData) { FreeTilemapRebuildJob(static_cast<TilemapRebuildJob*>(jobData)); }

void BuildChunkMeshesJob(void* userData)
{
    TilemapChunkBuild* build = static_cast<TilemapChunkBuild*>(userData);
    if (build == nullptr)
        return;
    BuildChunkMeshes(*build);
    for (TilemapChunkBatch& batch : build->batches)
        if (batch.snapshot != nullptr)
            batch.snapshot->Release();
    // ReleaseFromBuild and not Release: Release waits for the geometry's build fence, which is
    // this very job, and would never return.
    if (build->geometry != nullptr)
        build->geometry->ReleaseFromBuild();
    MORIX_DELETE(build, kMemTempJobAlloc);
}
} // namespace morix
