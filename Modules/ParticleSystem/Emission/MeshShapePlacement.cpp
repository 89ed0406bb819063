// Placement on a mesh source: on vertices (uniform over elements), on the edges of triangles or
// on their surfaces (elements by weight through the coarse lookup), skinned into the renderer's
// current pose, pushed along the normal and tinted with the vertex or sub-mesh colour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Skinning/BlendShapeApplication.h"
#include "Modules/ParticleSystem/Emission/ShapeKernels.h"
#include "Modules/ParticleSystem/Emission/ShapeModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
const float kMeshZeroNormal[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const uint8_t kMeshWhiteBytes[4] = {255, 255, 255, 255};

// One channel of the vertex block; a missing channel reads a constant with stride 0.
struct MeshVertexStream
{
    const uint8_t* address;
    uint32_t stride;
};

// The channel's first element and its stream's stride, when the channel holds at least the
// bytes the reader takes (so no read leaves a vertex).
bool FindMeshChannel(const VertexData& vertices, int channel, uint32_t bytes, MeshVertexStream& out)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    if (!info.IsValid() || vertices.GetDataPtr() == nullptr || uint32_t(GetVertexFormatSize(info.format)) * info.dimension < bytes)
        return false;
    const StreamInfo& stream = vertices.GetStream(info.stream);
    out = MeshVertexStream{vertices.GetDataPtr() + stream.offset + info.offset, stream.stride};
    return true;
}

struct MeshStreams
{
    MeshVertexStream positions;
    MeshVertexStream normals;
    MeshVertexStream colors;
    bool floatColors;
};

// Four vertices' positions and normals (x of the four, then y, then z) and colours.
struct GatheredCorners
{
    float positions[12];
    float normals[12];
    ColorRGBA32 colors[4];
};

// Colour bytes r, g, b, a, or four floats each clamped, scaled by 255 and rounded.
template<bool FloatColors>
ColorRGBA32 ReadVertexColor(const MeshVertexStream& stream, uint32_t vertex)
{
    const uint8_t* at = stream.address + size_t(vertex) * stream.stride;
    if constexpr (!FloatColors)
    {
        ColorRGBA32 color;
        std::memcpy(&color, at, 4);
        return color;
    }
    float rgba[4];
    std::memcpy(rgba, at, sizeof(rgba));
    return ColorRGBA32(ColorRGBA(rgba[0], rgba[1], rgba[2], rgba[3]));
}

// matrix x (x, y, z, w) for the lane's position (w 1) or normal (w 0).
void TransformLane(const Matrix4x4f& m, float* xyz, int lane, float w)
{
    const float x = xyz[lane];
    const float y = xyz[4 + lane];
    const float z = xyz[8 + lane];
    for (int row = 0; row < 3; ++row)
        xyz[row * 4 + lane] = m.Get(row, 0) * x + m.Get(row, 1) * y + m.Get(row, 2) * z + m.Get(row, 3) * w;
}

// The weighted sum of the bone matrices a vertex names; bones at or past the pose's count add
// nothing.
void AddBoneMatrix(Matrix4x4f& sum, const SkinningRecord& record, int32_t bone, float weight)
{
    if (bone < 0 || bone >= record.boneCount)
        return;
    const Matrix4x4f& m = record.boneMatrices[bone];
    for (int i = 0; i < 16; ++i)
        sum[i] += m[i] * weight;
}

void SkinCorners(const SkinningRecord& record, const uint32_t vertices[4], GatheredCorners& corners)
{
    if (record.blendShapeCount > 0 && record.blendShapeData != nullptr && record.blendShapeWeights != nullptr)
        ApplyBlendShapesToFourVertices(record, vertices, corners.positions, corners.normals);
    if (record.boneCount <= 0 || record.bonesPerVertex == 0 || record.boneInfluences == nullptr || record.boneMatrices == nullptr)
        return;
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t v = vertices[lane];
        if (record.vertexCount <= 0 || v >= static_cast<uint32_t>(record.vertexCount))
            continue;
        Matrix4x4f matrix;
        if (record.bonesPerVertex == 1)
        {
            const int32_t bone = static_cast<const int32_t*>(record.boneInfluences)[v];
            AddBoneMatrix(matrix, record, bone, 1.0f);
        }
        else if (record.bonesPerVertex == 2)
        {
            const BoneWeights2& influence = static_cast<const BoneWeights2*>(record.boneInfluences)[v];
            AddBoneMatrix(matrix, record, influence.boneIndex[0], influence.weight[0]);
            AddBoneMatrix(matrix, record, influence.boneIndex[1], influence.weight[1]);
        }
        else
        {
            const BoneWeights4& influence = static_cast<const BoneWeights4*>(record.boneInfluences)[v];
            for (int b = 0; b < 4; ++b)
                AddBoneMatrix(matrix, record, influence.boneIndex[b], influence.weight[b]);
        }
        TransformLane(matrix, corners.positions, lane, 1.0f);
        TransformLane(matrix, corners.normals, lane, 0.0f);
    }
}

template<bool FloatColors>
void GatherCorners(const MeshStreams& streams, const SkinningRecord* record, const uint32_t vertices[4], GatheredCorners& corners)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t v = vertices[lane];
        float xyz[3];
        std::memcpy(xyz, streams.positions.address + size_t(v) * streams.positions.stride, sizeof(xyz));
        float n[3];
        std::memcpy(n, streams.normals.address + size_t(v) * streams.normals.stride, sizeof(n));
        for (int c = 0; c < 3; ++c)
        {
            corners.positions[c * 4 + lane] = xyz[c];
            corners.normals[c * 4 + lane] = n[c];
        }
        corners.colors[lane] = ReadVertexColor<FloatColors>(streams.colors, v);
    }
    if (record != nullptr)
        SkinCorners(*record, vertices, corners);
}

QuadVector MeshColumn(const float* xyz) { return QuadVector{Load4(xyz), Load4(xyz + 4), Load4(xyz + 8)}; }

// x y / 255 to the nearest integer.
inline uint32_t MultiplyColorBytes(uint32_t x, uint32_t y)
{
    const uint32_t t = x * y + 128u;
    return (t + (t >> 8)) >> 8;
}

// The three corners' colours by the weights, each scaled by its weight as a byte, summed and
// saturated.
ColorRGBA32 BlendCornerColors(const ColorRGBA32 corners[3], const float weights[3])
{
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k)
    {
        // Truncated toward zero; float error may leave a weight a hair below 0.
        const uint32_t w = static_cast<uint32_t>(std::max(static_cast<int32_t>(weights[k] * 255.0f), 0));
        const uint8_t channels[4] = {corners[k].r, corners[k].g, corners[k].b, corners[k].a};
        for (int c = 0; c < 4; ++c)
            sum[c] += MultiplyColorBytes(channels[c], w);
    }
    auto saturate = [](uint32_t value) { return static_cast<uint8_t>(std::min(value, 255u)); };
    return ColorRGBA32(saturate(sum[0]), saturate(sum[1]), saturate(sum[2]), saturate(sum[3]));
}

// Element by weight: the target U x total found from the bucket's entry by a walk, forward (the
// first element whose running sum reaches the target, element 0 past the end) or back (the first
// element below the entry whose sum, once its weight is taken off, lies under the target). Both
// walks' sums are laid down at build time in the order the walks meet them, so a binary search
// over them picks what the walk picks.
uint32_t PickElementByWeight(const ShapeModule& module, float u)
{
    const dynamic_array<MeshElement>& elements = module.elements;
    const dynamic_array<ElementLookupEntry>& lookup = module.elementLookup;
    const float target = u * module.elementWeightTotal;
    const size_t count = elements.size();
    int64_t j = 0;
    int64_t low = 0;
    float sum = 0.0f;
    const bool aided = module.elementCumulative.size() == count && module.elementLookupLow.size() == lookup.size() &&
                       (lookup.empty() || module.elementBackwardSums.size() == count);
    if (!lookup.empty())
    {
        const float l = static_cast<float>(lookup.size());
        const size_t bucket = std::min(static_cast<size_t>(std::nearbyint(u * l)), lookup.size() - 1);
        j = std::clamp<int64_t>(lookup[bucket].firstElement, 0, static_cast<int64_t>(count));
        sum = lookup[bucket].cumulativeWeight;
        if (aided)
            low = std::clamp<int64_t>(module.elementLookupLow[bucket], 0, j);
    }
    if (sum <= target)
    {
        if (aided)
        {
            const float* cumulative = module.elementCumulative.data();
            const float* found = std::lower_bound(cumulative + j, cumulative + count, target);
            return found == cumulative + count ? 0 : static_cast<uint32_t>(found - cumulative);
        }
        for (; j < static_cast<int64_t>(count); ++j)
        {
            sum += elements[static_cast<size_t>(j)].weight;
            if (sum >= target)
                return static_cast<uint32_t>(j);
        }
        return 0;
    }
    if (aided && low < j)
    {
        // The sums the walk back meets rise with the element: those below the target form the
        // front of [low, j), and the walk stops at the last of them.
        const float* backward = module.elementBackwardSums.data();
        const float* above = std::lower_bound(backward + low, backward + j, target);
        if (above != backward + low)
            return static_cast<uint32_t>(above - backward - 1);
        // Past the range the walk goes on from its first element's sum.
        sum = backward[low];
        j = low;
    }
    for (int64_t k = j - 1; k >= 0; --k)
    {
        sum -= elements[static_cast<size_t>(k)].weight;
        if (target > sum)
            return static_cast<uint32_t>(k);
    }
    return 0;
}

template<bool FloatColors>
void PlaceOnMesh(const ShapePlacementCall& call, const MeshStreams& streams)
{
    ShapeModule& module = call.module;
    XorshiftRandom4& random = module.random;
    ParticleStore& store = call.store;
    const dynamic_array<MeshElement>& elements = module.elements;
    const SkinningRecord* record = module.skinningRecord;
    const float offset = module.m_MeshNormalOffset;
    const bool vertexColors = streams.colors.stride != 0;
    const uint32_t elementCount = static_cast<uint32_t>(elements.size());
    const uint32_t corners = static_cast<uint32_t>(std::max(module.verticesPerElement, 0));
    const size_t end = store.GetCount();
    for (size_t i = call.first; i < end; i += 4)
    {
        QuadVector position{Splat4(0.0f), Splat4(0.0f), Splat4(0.0f)};
        QuadVector normal{Splat4(0.0f), Splat4(0.0f), Splat4(0.0f)};
        ColorRGBA32 surface[4];
        if (module.placementMode == kMeshPlacementVertex)
        {
            const UInt4 e = RandomIntQuad(random, 0, elementCount);
            const UInt4 k = RandomIntQuad(random, 0, corners);
            uint32_t vertices[4];
            for (int lane = 0; lane < 4; ++lane)
            {
                const MeshElement& element = elements[e[lane]];
                const uint32_t corner = std::min<uint32_t>(k[lane], 2);
                vertices[lane] = corner == 0 ? element.vertex0 : (corner == 1 ? element.vertex1 : element.vertex2);
            }
            GatheredCorners gathered{};
            GatherCorners<FloatColors>(streams, record, vertices, gathered);
            position = MeshColumn(gathered.positions);
            normal = MeshColumn(gathered.normals);
            for (int lane = 0; lane < 4; ++lane)
                surface[lane] = vertexColors ? gathered.colors[lane] : module.subMeshColors[static_cast<size_t>(elements[e[lane]].colorIndex)];
        }
        else
        {
            const Float4 u = DrawUnitQuad(random);
            uint32_t picked[4];
            uint32_t vertices[3][4];
            for (int lane = 0; lane < 4; ++lane)
            {
                picked[lane] = PickElementByWeight(module, u[lane]);
                const MeshElement& element = elements[picked[lane]];
                vertices[0][lane] = element.vertex0;
                vertices[1][lane] = element.vertex1;
                vertices[2][lane] = element.vertex2;
            }
            GatheredCorners gathered[3] = {};
            for (int c = 0; c < 3; ++c)
                GatherCorners<FloatColors>(streams, record, vertices[c], gathered[c]);
            Float4 w0 = Splat4(0.0f);
            Float4 w1 = Splat4(0.0f);
            Float4 w2 = Splat4(0.0f);
            if (module.placementMode == kMeshPlacementEdge)
                RandomOnTriangleEdgesQuad(random, w0, w1, w2);
            else
            {
                const Float4 u1 = DrawUnitQuad(random);
                const Float4 u2 = DrawUnitQuad(random);
                const Int4 outside = (u1 + u2) > 1.0f;
                const Float4 a = Select4(outside, Splat4(1.0f) - u1, u1);
                const Float4 b = Select4(outside, Splat4(1.0f) - u2, u2);
                w0 = a;
                w1 = b;
                w2 = (Splat4(1.0f) - a) - b;
            }
            const QuadVector p0 = MeshColumn(gathered[0].positions);
            const QuadVector p1 = MeshColumn(gathered[1].positions);
            const QuadVector p2 = MeshColumn(gathered[2].positions);
            const QuadVector n0 = MeshColumn(gathered[0].normals);
            const QuadVector n1 = MeshColumn(gathered[1].normals);
            const QuadVector n2 = MeshColumn(gathered[2].normals);
            position = QuadVector{(p0.x * w0 + p1.x * w1) + p2.x * w2, (p0.y * w0 + p1.y * w1) + p2.y * w2, (p0.z * w0 + p1.z * w1) + p2.z * w2};
            normal = QuadVector{(n0.x * w0 + n1.x * w1) + n2.x * w2, (n0.y * w0 + n1.y * w1) + n2.y * w2, (n0.z * w0 + n1.z * w1) + n2.z * w2};
            for (int lane = 0; lane < 4; ++lane)
            {
                if (!vertexColors)
                {
                    surface[lane] = module.subMeshColors[static_cast<size_t>(elements[picked[lane]].colorIndex)];
                    continue;
                }
                const ColorRGBA32 three[3] = {gathered[0].colors[lane], gathered[1].colors[lane], gathered[2].colors[lane]};
                const float weights[3] = {w0[lane], w1[lane], w2[lane]};
                surface[lane] = BlendCornerColors(three, weights);
            }
        }
        const QuadVector p{position.x + normal.x * offset, position.y + normal.y * offset, position.z + normal.z * offset};
        FinishPlacement(call, i, p, normal, false);
        uint32_t* colors = store.Words(kParticleColor) + i;
        for (int lane = 0; lane < 4; ++lane)
        {
            const uint32_t x = colors[lane];
            const ColorRGBA32& y = surface[lane];
            colors[lane] = MultiplyColorBytes(x & 0xFFu, y.r) | MultiplyColorBytes((x >> 8) & 0xFFu, y.g) << 8 | MultiplyColorBytes((x >> 16) & 0xFFu, y.b) << 16 |
                           MultiplyColorBytes(x >> 24, y.a) << 24;
        }
    }
}
} // namespace

void PlaceMeshShape(const ShapePlacementCall& call)
{
    const ShapeModule& module = call.module;
    if (module.cachedMesh == nullptr || module.meshData == nullptr || module.elements.empty())
        return;
    const int32_t mode = module.placementMode;
    if (mode != kMeshPlacementVertex && mode != kMeshPlacementEdge && mode != kMeshPlacementTriangle)
        return;
    const VertexData& vertices = module.meshData->vertexData;
    // Tables built from other (larger) data than the emission holds would index past it.
    if (vertices.GetVertexCount() < module.elementVertexCount || module.subMeshColors.empty())
        return;
    MeshStreams streams;
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    if (position.format != kVertexFormatFloat || !FindMeshChannel(vertices, kShaderChannelVertex, 12, streams.positions))
        return;
    const ChannelInfo& normal = vertices.GetChannel(kShaderChannelNormal);
    if (normal.format != kVertexFormatFloat || !FindMeshChannel(vertices, kShaderChannelNormal, 12, streams.normals))
        streams.normals = MeshVertexStream{reinterpret_cast<const uint8_t*>(kMeshZeroNormal), 0};
    const ChannelInfo& color = vertices.GetChannel(kShaderChannelColor);
    streams.floatColors = color.IsValid() && color.format == kVertexFormatFloat;
    if (!module.m_UseMeshColors || !FindMeshChannel(vertices, kShaderChannelColor, streams.floatColors ? 16u : 4u, streams.colors))
    {
        streams.colors = MeshVertexStream{kMeshWhiteBytes, 0};
        streams.floatColors = false;
    }
    if (streams.floatColors)
        PlaceOnMesh<true>(call, streams);
    else
        PlaceOnMesh<false>(call, streams);
}
} // namespace morix
