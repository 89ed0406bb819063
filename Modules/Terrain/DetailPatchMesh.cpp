// One detail patch and render mode as one mesh: per cell an object count from the stored count,
// the density and an 8 x 8 ordered-dither threshold; per object a place drawn from a generator
// reseeded for the cell, a height and normal from the heightmap, a size and colour from Perlin
// noise between the dry and healthy settings, and (lit and waving modes) a turn about the up axis.
// The counting pass sizes the arrays and warns; the build pass never writes past its counts.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/PerlinNoise.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Modules/Terrain/DetailDatabase.h"
#include "Modules/Terrain/Heightmap.h"
#include "Modules/Terrain/TerrainDataOwner.h"

namespace morix
{
namespace
{
// The ordered-dither table, row index first; a cell's column picks the row.
constexpr uint8_t kDetailDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},  {41, 25, 37, 21, 44, 28, 40, 24},
    {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30}, {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22},
};

// The lit and waving modes share this set. The second texture coordinate carries the object's
// normalised place on the terrain, not a texture position of the prototype.
constexpr uint32_t kChannelsLitAndWaving = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor |
                                           kShaderChannelMaskTexCoord0 | kShaderChannelMaskTexCoord1;
// Billboards add the tangent, which holds each corner's offset from the base point.
constexpr uint32_t kChannelsBillboard = kChannelsLitAndWaving | kShaderChannelMaskTangent;
// Pins the numeric masks, so a renumbered channel stops the compile instead of quietly changing
// the vertex layout.
static_assert(kChannelsLitAndWaving == 31 && kChannelsBillboard == 159);

const char* const kDetailVertexLimitWarning = "The combined number of detail object vertices in one single patch is exceeding the limit "
                                              "(65k). Try decreasing detail density or detail resolution per patch.";

// The table holds 1 to 64 once each, so the result runs from 0.0078 to 0.9922 and stays below 1.
// Density 1 therefore gives exactly the stored count, and density 0 gives none. With 3 stored and
// density 0.5 the sum is 1.5 + t: the 32 cells with table values from 33 up give 2 and the others
// 1, an average of 1.5.
float DetailThreshold(int32_t cx, int32_t cy) { return (float(kDetailDither[cx & 7][cy & 7]) - 0.5f) * 0.015625f; }

// Truncation toward zero of the small positive sums the count rules make (n x d + t below 256).
int32_t DetailTruncate(float value) { return value > 0.0f ? int32_t(value) : 0; }

// Keeps the low 23 bits, which a float holds exactly, so the result is in [0, 1) and cannot round
// up to 1.
float UnitFromDraw(uint32_t r) { return float(r & 0x7FFFFFu) * (1.0f / 8388608.0f); }

// y = 1 gives the healthy colour and y = 0 the dry one. y itself may lie a little outside 0 to 1,
// so the clamp comes after the blend.
uint8_t DetailColorByte(float healthy, float dry, float y)
{
    // A NaN colour channel (a damaged prototype) gives 0: std::clamp would hand it on to a
    // conversion to int that has no value for it.
    const float mixed = y * healthy + (1.0f - y) * dry;
    const float c = mixed > 0.0f ? std::min(mixed, 1.0f) : 0.0f;
    // Adding 0.5 rounds to nearest: a channel of 0.5 becomes 127.5 + 0.5 = 128.
    return uint8_t(int32_t(c * 255.0f + 0.5f));
}

// The + 1 lets an object channel of 255 leave the prototype's byte unchanged, since p * 256 >> 8
// is p, while 0 gives 0. For example 200 with 127 gives 200 * 128 >> 8 = 100.
uint8_t DetailTint(uint8_t prototype, uint8_t object) { return uint8_t((uint32_t(prototype) * (uint32_t(object) + 1u)) >> 8); }

// A density the renderer did not clamp (or NaN) is taken into [0, 1].
float ClampDensity(float density) { return density > 0.0f ? std::min(density, 1.0f) : 0.0f; }

// The heightmap's interpolated normal over one patch, its per-sample normals computed once: a
// patch of 255 objects a cell asks for the same few hundred sample normals tens of thousands of
// times. The blend and its guards are the heightmap's own, so the answers are the same; a point
// outside the cached samples asks the heightmap.
class DetailPatchNormals
{
public:
    // Takes the patch rectangle in normalised terrain coordinates. It keeps one spare sample
    // before the first and one past the last, because the blend reads the next sample on both
    // axes. With 513 samples and x from 0.25 to 0.5, samples 127 to 257 are cached.
    DetailPatchNormals(const Heightmap& heightmap, float nx0, float nz0, float nx1, float nz1)
        : m_Heightmap(heightmap)
        , m_Normals(kMemTempAlloc)
    {
        m_Width = heightmap.GetWidth();
        m_Height = heightmap.GetHeight();
        const bool validGrid =
            m_Width >= 2 && m_Height >= 2 && uint64_t(heightmap.GetHeights().size()) >= uint64_t(m_Width) * uint64_t(m_Height);
        // Returning here, or below for an empty range, leaves the array empty, and At then sends
        // every query to the heightmap.
        if (!validGrid)
            return;
        m_X0 = std::max(Heightmap::TruncateToInt(nx0 * float(m_Width - 1)) - 1, 0);
        m_Z0 = std::max(Heightmap::TruncateToInt(nz0 * float(m_Height - 1)) - 1, 0);
        // x1 and z1 are exclusive ends, capped at the grid size so that no sample past the last
        // one is asked for.
        const int32_t x1 = std::min(Heightmap::TruncateToInt(nx1 * float(m_Width - 1)) + 2, m_Width);
        const int32_t z1 = std::min(Heightmap::TruncateToInt(nz1 * float(m_Height - 1)) + 2, m_Height);
        if (x1 <= m_X0 || z1 <= m_Z0)
            return;
        m_Columns = x1 - m_X0;
        m_Rows = z1 - m_Z0;
        // Stored column by column: the z neighbour is the next element and the x neighbour is
        // m_Rows further on. At relies on this layout.
        m_Normals.resize_uninitialized(size_t(m_Columns) * size_t(m_Rows));
        for (int32_t x = 0; x < m_Columns; ++x)
            for (int32_t z = 0; z < m_Rows; ++z)
                m_Normals[size_t(x) * size_t(m_Rows) + size_t(z)] = heightmap.GetNormalAt(m_X0 + x, m_Z0 + z);
    }

    // Takes normalised terrain coordinates and returns a unit normal from the four samples around
    // the point when they are cached.
    Vector3f At(float x, float z) const
    {
        if (m_Normals.empty())
            return m_Heightmap.GetInterpolatedNormal(x, z);
        const float fx = x * float(m_Width - 1), fz = z * float(m_Height - 1);
        const int32_t ix = Heightmap::TruncateToInt(fx), iz = Heightmap::TruncateToInt(fz);
        const int32_t cx = ix - m_X0, cz = iz - m_Z0;
        // The + 1 tests cover the right and far neighbours. On the last grid line of the terrain
        // there is no such neighbour, so the heightmap answers there too.
        if (cx < 0 || cz < 0 || cx + 1 >= m_Columns || cz + 1 >= m_Rows)
            return m_Heightmap.GetInterpolatedNormal(x, z);
        float tx = fx - float(ix), tz = fz - float(iz);
        if (!std::isfinite(tx) || !std::isfinite(tz))
            tx = tz = 0.0f;
        const Vector3f* column0 = m_Normals.data() + size_t(cx) * size_t(m_Rows) + size_t(cz);
        const Vector3f* column1 = column0 + m_Rows;
        const Vector3f n = (column0[0] * (1.0f - tx) + column1[0] * tx) * (1.0f - tz) + (column0[1] * (1.0f - tx) + column1[1] * tx) * tz;
        const float length = Magnitude(n);
        // Written as a negated comparison so that a NaN length is caught along with zero; both
        // give straight up instead of a division by a bad length.
        if (!(length > 0.0f) || !std::isfinite(length))
            return Vector3f(0.0f, 1.0f, 0.0f);
        return n / length;
    }

private:
    // Held by reference, so this object must not outlive the heightmap. Height changes made after
    // construction do not reach the cached normals.
    const Heightmap& m_Heightmap;
    dynamic_array<Vector3f> m_Normals;
    int32_t m_Width = 0, m_Height = 0, m_X0 = 0, m_Z0 = 0, m_Columns = 0, m_Rows = 0;
};

// Writes vertex channels in place in the mesh's interleaved vertices; a channel the layout lacks
// (or a colour channel that is not four bytes) is not written.
class DetailVertexWriter
{
public:
    // Records each channel's start and stride once. The mesh must already have its size when this
    // is built, and the writer must not be used after a later resize.
    explicit DetailVertexWriter(VertexData& vertices)
    {
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            if (vertices.HasChannel(channel) && vertices.GetDataPtr() != nullptr)
            {
                m_Base[channel] = vertices.GetChannelDataPtr(channel);
                m_Stride[channel] = vertices.GetChannelStride(channel);
            }
        const ChannelInfo& color = vertices.GetChannel(kShaderChannelColor);
        if (color.format != kVertexFormatColor || color.dimension != 4)
            m_Base[kShaderChannelColor] = nullptr;
    }

    // Copies sizeof(T) bytes whatever the channel's format, so T must match the layout. The vertex
    // number is not checked here: the build loop keeps it below the allocated count. memcpy also
    // removes any alignment demand on the interleaved data.
    template<class T>
    void Put(int channel, uint32_t vertex, const T& value)
    {
        if (m_Base[channel] != nullptr)
            std::memcpy(m_Base[channel] + size_t(vertex) * m_Stride[channel], &value, sizeof(T));
    }

private:
    uint8_t* m_Base[kShaderChannelCount] = {};
    size_t m_Stride[kShaderChannelCount] = {};
};
} // namespace

// Derives all four state words from one seed, with 32-bit wraparound. Seed 0 still gives a usable
// state, because the second word becomes 1; an all-zero state would make NextRandom return 0
// forever.
void DetailDatabase::Reseed(uint32_t seed)
{
    m_Random[0] = seed;
    m_Random[1] = 1812433253u * m_Random[0] + 1u;
    m_Random[2] = 1812433253u * m_Random[1] + 1u;
    m_Random[3] = 1812433253u * m_Random[2] + 1u;
}

// One xorshift step over the 128-bit state; the new last word is also the result. The outcome
// depends on how many draws came before, so adding or dropping a draw changes what follows until
// the next Reseed.
uint32_t DetailDatabase::NextRandom()
{
    // t must be taken before the words move down, since the first word is overwritten next.
    const uint32_t t = m_Random[0] ^ (m_Random[0] << 11);
    m_Random[0] = m_Random[1];
    m_Random[1] = m_Random[2];
    m_Random[2] = m_Random[3];
    // Still reads the old last word here, which has just been copied into the third place.
    m_Random[3] = m_Random[3] ^ (m_Random[3] >> 19) ^ t ^ (t >> 8);
    return m_Random[3];
}

// Copies the state without advancing it. The parameter is really a pointer, so the caller must
// provide room for four words.
void DetailDatabase::GetRandomState(uint32_t out[4]) const { std::copy(m_Random, m_Random + 4, out); }

// Counting and building both use this test, so they skip the same layers. It also ensures at least
// one vertex and one index, which the divisions by v and m depend on.
bool DetailDatabase::IsLayerDrawable(uint8_t layer, DetailRenderMode mode) const
{
    if (!IsLayerValid(layer))
        return false;
    const DetailPrototype& p = m_DetailPrototypes[layer];
    const size_t v = p.m_Vertices.size();
    // A usable cache holds UVs and colours per vertex; anything else places nothing.
    return p.renderMode == mode && v != 0 && p.m_UVs.size() == v && p.m_Colors.size() == v && !p.m_Triangles.empty();
}

// Adds up one layer's dithered counts before any vertex or index limit. block is the layer's
// position in the patch's list, not its prototype number. The array size is not checked here; the
// paths in this file test IsPatchWellFormed first.
uint32_t DetailDatabase::CountLayerObjects(const DetailPatch& patch, size_t block, float density) const
{
    const int32_t S = m_PatchSamples;
    const uint8_t* counts = patch.numberOfObjects.data() + block * size_t(S) * size_t(S);
    uint32_t sum = 0;
    for (int32_t cy = 0; cy < S; ++cy)
        for (int32_t cx = 0; cx < S; ++cx)
            if (const uint8_t n = counts[size_t(cx) + size_t(S) * size_t(cy)]; n != 0)
                sum += uint32_t(DetailTruncate(float(n) * density + DetailThreshold(cx, cy)));
    return sum;
}

// Fills one entry of layerObjects per layer of the patch, 0 for a skipped one, so the array must
// be that long. Layers take room in list order: an early dense layer can leave little or nothing
// for later ones.
uint32_t DetailDatabase::CountPatchLayers(const DetailPatch& patch, DetailRenderMode mode, float density, uint32_t* layerObjects,
                                          uint32_t& vertexCount, uint32_t& indexCount, bool warn) const
{
    vertexCount = indexCount = 0;
    uint32_t total = 0;
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        layerObjects[k] = 0;
        if (!IsLayerDrawable(patch.layerIndices[k], mode))
            continue;
        const DetailPrototype& p = m_DetailPrototypes[patch.layerIndices[k]];
        // Capping at one past the limit keeps the narrowing to 32 bits exact enough: an oversized
        // prototype gets a fit of 0 rather than a wrapped size.
        const uint32_t v = uint32_t(std::min<size_t>(p.m_Vertices.size(), kMaxPatchVertices + 1));
        const uint32_t m = uint32_t(std::min<size_t>(p.m_Triangles.size(), kMaxPatchIndices + 1));
        const uint32_t sum = CountLayerObjects(patch, k, density);
        uint32_t objects = sum;
        // Cannot wrap below zero, because every layer is cut to its fit and vertexCount stays
        // within the limit. With room for 10 vertices and 4 per object, fit is 2.
        const uint32_t fit = (kMaxPatchVertices - vertexCount) / v;
        if (sum > fit)
        {
            if (warn)
                MORIX_LOG_WARNING_OBJECT(m_Owner.GetOwnerInstanceID(), kDetailVertexLimitWarning);
            objects = fit;
        }
        // The index limit is applied after the vertex limit and can only lower the number further.
        const uint32_t indexFit = (kMaxPatchIndices - indexCount) / m;
        if (objects > indexFit)
        {
            if (warn)
                MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(),
                                       "Detail layer %d has %u indices per object: the patch is cut at %u indices",
                                       int(patch.layerIndices[k]), unsigned(p.m_Triangles.size()), unsigned(kMaxPatchIndices));
            objects = indexFit;
        }
        layerObjects[k] = objects;
        vertexCount += objects * v;
        indexCount += objects * m;
        total += objects;
    }
    return total;
}

// Gives the sizes that BuildPatchMesh needs, for the same mode and density. This is the pass that
// logs; a malformed patch yields zero for both counts.
void DetailDatabase::CountPatchMesh(const DetailPatch& patch, DetailRenderMode mode, uint32_t& vertexCount, uint32_t& indexCount,
                                    float density) const
{
    vertexCount = indexCount = 0;
    if (!IsPatchWellFormed(patch))
        return;
    dynamic_array<uint32_t> layerObjects(kMemTempAlloc);
    layerObjects.resize_uninitialized(patch.layerIndices.size());
    CountPatchLayers(patch, mode, ClampDensity(density), layerObjects.data(), vertexCount, indexCount, true);
}

// Counts before creating anything, so a patch with nothing to draw costs no mesh object. Returns
// null for a missing patch, an empty result or a failed creation. No pointer to the new mesh is
// kept here.
Mesh* DetailDatabase::CreatePatchMesh(int32_t px, int32_t py, const Vector3f& size, DetailRenderMode mode, float density)
{
    const DetailPatch* patch = FindPatch(px, py);
    if (patch == nullptr)
        return nullptr;
    uint32_t vertexCount = 0, indexCount = 0;
    CountPatchMesh(*patch, mode, vertexCount, indexCount, density);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Object* object = ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (object == nullptr)
        return nullptr;
    auto* mesh = static_cast<Mesh*>(object);
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeModeClone);
    mesh->SetHideFlags(static_cast<HideFlags>(kAtlasHideFlags));
    BuildPatchMesh(px, py, *mesh, size, mode, density, vertexCount, indexCount);
    return mesh;
}

// The counts should come from CountPatchMesh with the same mode and density: they size the arrays
// and bound the placement loop. A missing or malformed patch returns before the mesh is touched.
void DetailDatabase::BuildPatchMesh(int32_t px, int32_t py, Mesh& mesh, const Vector3f& size, DetailRenderMode mode, float density,
                                    uint32_t vertexCount, uint32_t indexCount)
{
    const DetailPatch* patchPointer = FindPatch(px, py);
    if (patchPointer == nullptr || !IsPatchWellFormed(*patchPointer))
        return;
    const DetailPatch& patch = *patchPointer;
    density = ClampDensity(density);
    const bool billboard = mode == kDetailModeBillboard;
    const int32_t S = m_PatchSamples, C = m_PatchCount;
    const size_t block = size_t(S) * size_t(S);
    const Heightmap& heightmap = m_Owner.GetHeightmap();

    // The vertices are written in place, sized by the count and cut to what was placed; the
    // indices go through a scratch array.
    const uint32_t channels = billboard ? kChannelsBillboard : kChannelsLitAndWaving;
    mesh.Clear(false);
    mesh.ResizeVertices(vertexCount, channels);
    VertexData& vertices = mesh.GetSharedDataForWrite().vertexData;
    // Without vertex storage both counts drop to zero, so the placement loop's bounds let no
    // object through.
    if (vertexCount != 0 && vertices.GetDataPtr() == nullptr)
        vertexCount = indexCount = 0;
    DetailVertexWriter out(vertices);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(indexCount);

    // The counting pass's objects per layer: near the limit the build rule can place more than
    // it counted, and a layer stops at what was counted for it.
    dynamic_array<uint32_t> layerObjects(kMemTempAlloc);
    layerObjects.resize_uninitialized(patch.layerIndices.size());
    uint32_t countedVertices = 0, countedIndices = 0;
    // Counts again for the per-layer numbers, with warnings off so that the same message is not
    // logged twice for one mesh.
    CountPatchLayers(patch, mode, density, layerObjects.data(), countedVertices, countedIndices, false);

    uint32_t U = 0, I = 0;
    float maxHalfWidth = 0.0f, maxHeight = 0.0f;
    const float cellsPerSide = float(C * S);
    const DetailPatchNormals terrainNormals(heightmap, float(px) / float(C), float(py) / float(C), float(px + 1) / float(C),
                                            float(py + 1) / float(C));
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        if (!IsLayerDrawable(patch.layerIndices[k], mode))
            continue;
        const DetailPrototype& p = m_DetailPrototypes[patch.layerIndices[k]];
        // Capped as in the count. An oversized prototype was counted as 0 objects, so its vertices
        // are not read below.
        const uint32_t v = uint32_t(std::min<size_t>(p.m_Vertices.size(), kMaxPatchVertices + 1));
        const uint32_t m = uint32_t(p.m_Triangles.size());
        // Texture prototypes have no normals of their own: lit objects face up.
        const bool ownNormals = p.usePrototypeMesh != 0 && p.m_Normals.size() == p.m_Vertices.size();
        uint32_t remaining = layerObjects[k];
        for (int32_t cy = 0; cy < S && remaining != 0; ++cy)
            for (int32_t cx = 0; cx < S && remaining != 0; ++cx)
            {
                const size_t i = k * block + size_t(cy) * size_t(S) + size_t(cx);
                const uint8_t n = patch.numberOfObjects[i];
                if (n == 0)
                    continue;
                // The seed depends only on the cell, the layer's position in the list and the
                // patch. Other cells therefore do not affect this one, and a lower density keeps
                // the first objects where they were. With C = 4, patch (1, 2) and i = 5, the seed
                // is 5 + 1013 * 6 = 6083.
                Reseed(uint32_t(i) + 1013u * (uint32_t(px) * uint32_t(C) + uint32_t(py)));
                // The cell's corner in normalised terrain coordinates. With 4 patches of 16
                // samples, cell 3 of patch 1 starts at 0.25 + 3 / 64 = 0.296875.
                const float nx0 = float(px) / float(C) + float(cx) / cellsPerSide;
                const float nz0 = float(py) / float(C) + float(cy) / cellsPerSide;
                // The test on U guards the unsigned subtraction from wrapping.
                const uint32_t fit = U <= kMaxPatchVertices ? (kMaxPatchVertices - U) / v : 0;
                // Near the limit the stored count is lowered to the room left before density
                // applies. With fit 2, 10 stored and density 0.5, the sum is 1 + t and one object
                // is placed, not five.
                int32_t c = DetailTruncate(DetailThreshold(cx, cy) + float(std::min<uint32_t>(fit, n)) * density);
                for (; c > 0 && remaining != 0 && U + v <= vertexCount && I + m <= indexCount; --c, --remaining)
                {
                    // The two draws are separate statements because their order decides which is x
                    // and which is z.
                    const float u1 = UnitFromDraw(NextRandom());
                    const float u2 = UnitFromDraw(NextRandom());
                    const float nx = nx0 + u1 / cellsPerSide, nz = nz0 + u2 / cellsPerSide;
                    const float h0 = heightmap.GetInterpolatedHeight(nx, nz);
                    // x and z are scaled by the terrain size, but the height is used as the
                    // heightmap returns it.
                    const Vector3f P(nx * size.x, h0, nz * size.z);
                    // Sampling by position gives neighbouring objects similar values, so size and
                    // colour change in patches; a larger noiseSpread makes them change over
                    // shorter distances.
                    const float noise = PerlinNoise2D(P.x * p.noiseSpread, P.z * p.noiseSpread);
                    // Maps noise of -0.69 to 0 and 0.793 to 1. The result is not clamped, so sizes
                    // can go slightly past their minimum or maximum.
                    const float Y = (noise + 0.69f) / 1.483f;
                    const ColorRGBA32 tint(
                        DetailColorByte(p.healthyColor.r, p.dryColor.r, Y), DetailColorByte(p.healthyColor.g, p.dryColor.g, Y),
                        DetailColorByte(p.healthyColor.b, p.dryColor.b, Y), DetailColorByte(p.healthyColor.a, p.dryColor.a, Y));
                    for (uint32_t j = 0; j < v; ++j)
                    {
                        const ColorRGBA32& pc = p.m_Colors[j];
                        out.Put(kShaderChannelColor, U + j,
                                ColorRGBA32(DetailTint(pc.r, tint.r), DetailTint(pc.g, tint.g), DetailTint(pc.b, tint.b),
                                            DetailTint(pc.a, tint.a)));
                        out.Put(kShaderChannelTexCoord0, U + j, p.m_UVs[j]);
                        out.Put(kShaderChannelTexCoord1, U + j, Vector2f(nx, nz));
                    }
                    if (billboard)
                    {
                        // Half the blended width: with widths 1 to 2 and Y = 0.5 this is 0.5 +
                        // 0.25 = 0.75, for a full width of 1.5.
                        const float hw = 0.5f * p.minWidth + 0.5f * (p.maxWidth - p.minWidth) * Y;
                        const float hh = p.minHeight + (p.maxHeight - p.minHeight) * Y;
                        maxHalfWidth = std::max(maxHalfWidth, hw);
                        maxHeight = std::max(maxHeight, hh);
                        const Vector3f normal = terrainNormals.At(nx, nz);
                        // Bottom left, top left, top right, bottom right. The prototype's
                        // vertices, and with them its UVs and triangles, must follow this order.
                        const Vector4f corners[4] = {Vector4f(-hw, 0.0f, 0.0f, 0.0f), Vector4f(-hw, hh, 0.0f, 0.0f),
                                                     Vector4f(hw, hh, 0.0f, 0.0f), Vector4f(hw, 0.0f, 0.0f, 0.0f)};
                        for (uint32_t j = 0; j < v; ++j)
                        {
                            // All vertices of a billboard sit on the same base point; only the
                            // tangent tells the corners apart. Vertices past the fourth get no
                            // offset.
                            out.Put(kShaderChannelVertex, U + j, P);
                            out.Put(kShaderChannelNormal, U + j, normal);
                            out.Put(kShaderChannelTangent, U + j, j < 4 ? corners[j] : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
                        }
                    }
                    else
                    {
                        // A third draw, made only in these modes, so from the second object in a
                        // cell on, places differ from those a billboard would get.
                        const float theta = UnitFromDraw(NextRandom()) * 6.283185f;
                        // A quaternion takes half the angle; with only y and w set, the turn is
                        // about the up axis.
                        const Quaternionf q(0.0f, std::sin(theta / 2.0f), 0.0f, std::cos(theta / 2.0f));
                        const float sw = (1.0f - Y) * p.minWidth + Y * p.maxWidth;
                        const float sh = (1.0f - Y) * p.minHeight + Y * p.maxHeight;
                        Matrix4x4f M;
                        // One width serves both x and z, so the turn does not change the object's
                        // proportions.
                        M.SetTRS(P, q, Vector3f(sw, sh, sw));
                        for (uint32_t j = 0; j < v; ++j)
                            out.Put(kShaderChannelVertex, U + j, M.MultiplyPoint3(p.m_Vertices[j]));
                        // Waving objects take the terrain's normal even when the prototype has its
                        // own. Own normals, used in lit mode, are turned by q but not scaled,
                        // which keeps their length.
                        if (mode == kDetailModeWaving || !ownNormals)
                        {
                            const Vector3f normal = mode == kDetailModeWaving ? terrainNormals.At(nx, nz) : Vector3f(0.0f, 1.0f, 0.0f);
                            for (uint32_t j = 0; j < v; ++j)
                                out.Put(kShaderChannelNormal, U + j, normal);
                        }
                        else
                            for (uint32_t j = 0; j < v; ++j)
                                out.Put(kShaderChannelNormal, U + j, RotateVectorByQuat(q, p.m_Normals[j]));
                    }
                    // Prototype indices count from its own first vertex, so U moves them to this
                    // object's. For the third object of a 4-vertex layer U is 8 and index 2
                    // becomes 10. The vertex limit is what keeps the sum within 16 bits.
                    for (uint32_t j = 0; j < m; ++j)
                        indices[I + j] = uint16_t(uint32_t(p.m_Triangles[j]) + U);
                    U += v;
                    I += m;
                }
            }
    }

    // Fewer objects than counted may have been placed; the unwritten tail must go before the
    // indices and bounds are set.
    if (U != mesh.GetVertexCount())
        mesh.ResizeVertices(U, channels);
    mesh.SetIndices(indices.data(), I, 0, kMeshTopologyTriangles, false, 0);
    mesh.MarkModified(channels, true);
    // For billboards this sees only the base points, which is why the box is enlarged afterwards.
    mesh.RecalculateBounds();
    if (billboard)
    {
        // The base points grown by the billboards: up by the tallest, sideways by the larger of
        // the widest half and the tallest, since a billboard turns to face the camera.
        const AABB& base = mesh.GetBounds();
        const float grow = std::max(maxHalfWidth, maxHeight);
        const Vector3f& c = base.GetCenter();
        const Vector3f& e = base.GetExtent();
        // Raising centre and extent by the same half height keeps the bottom and lifts only the
        // top: centre 10, extent 1 and height 2 turn 9 to 11 into 9 to 13. The new box is complete
        // before SetBounds runs, so c and e may refer to the old one.
        mesh.SetBounds(AABB(Vector3f(c.x, c.y + maxHeight / 2.0f, c.z), Vector3f(e.x + grow, e.y + maxHeight / 2.0f, e.z + grow)));
    }
}
} // namespace morix
