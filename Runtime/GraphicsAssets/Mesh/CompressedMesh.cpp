/*
 * Packs a mesh into a record of quantised bit streams and rebuilds a mesh from one. CompressMesh
 * gathers each channel into a temporary float or integer array and packs it; DecompressMesh works
 * out the vertex layout from the streams that hold items, checks every count against the vertex
 * count, walks the skin once without output, and only then resizes and fills the mesh. Both
 * directions must agree on the conventions held here: the four bits per texture coordinate
 * channel, the dropped z of normals and tangents, the order of the signs, and skin weights in
 * 31sts with an implied fourth.
 */
#include "Runtime/GraphicsAssets/Mesh/CompressedMesh.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix
{
namespace
{
// The row is the compression level, and the columns follow the field order of
// MeshCompressionBitSizes. The negative entries of level 0 become 0 bits once CapCompressionBits
// has seen them.
constexpr MeshCompressionBitSizes kMeshCompressionBitSizes[] = {
    {-1, -1, -1, -1},
    {20, 10, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};
// A full weight of 1.0 is 31 units, the largest value five bits can hold.
constexpr int kCompressedWeightUnits = 31;
// A vertex block of a decoded record stays within what one allocation and 32-bit offsets hold.
constexpr uint64_t kMaxDecodedVertexBytes = 0x7FFFFFFFu;
// This is 1,048,576. It bounds indices directly and vertices through their position components,
// three to a vertex.
constexpr uint32_t kMaxZeroBitDecodedItems = 1u << 20;

// Brings a requested width into 0..24: -1 gives 0, 16 stays 16 and 32 gives 24.
int CapCompressionBits(int bits) { return bits < 0 ? 0 : bits > 24 ? 24 : bits; }

uint32_t QuantiseSkinWeight(float weight)
{
    const float units = weight * float(kCompressedWeightUnits);
    // Weights outside 0..1 (or not a number) are not skin weights; they are kept storable.
    if (!(units > 0.0f))
        return 0;
    // The conversion truncates: 0.5 is 15.5 units and becomes 15. PackSkin makes up for the units
    // lost this way.
    return units >= float(kCompressedWeightUnits) ? uint32_t(kCompressedWeightUnits) : static_cast<uint32_t>(units);
}

// The skin walk of the decoder: weights in 31sts, the fourth weight implied when three leave a
// remainder. With out null only checks that the record describes at most vertexCount vertices
// and holds every bone index it consumes.
bool WalkCompressedSkin(const uint32_t* weights, uint32_t weightCount, const uint32_t* bones, uint32_t boneCount, uint32_t vertexCount,
                        BoneWeights4* out)
{
    uint32_t vertex = 0;
    uint32_t slot = 0;
    // Weights read from a record can be any 32-bit value, so the sum is 64 bits wide and up to
    // three of them cannot wrap it back under 31.
    uint64_t sum = 0;
    uint32_t bone = 0;
    for (uint32_t i = 0; i < weightCount; ++i)
    {
        // Each stored weight needs a vertex to belong to and a bone index of its own. Testing
        // before the write keeps both arrays within bounds.
        if (vertex >= vertexCount || bone >= boneCount)
            return false;
        if (out != nullptr)
        {
            out[vertex].weight[slot] = static_cast<float>(double(weights[i]) / double(kCompressedWeightUnits));
            out[vertex].boneIndex[slot] = static_cast<int32_t>(bones[bone]);
        }
        ++bone;
        sum += weights[i];
        ++slot;
        // A whole sum closes the vertex early. The weights 31, 15, 16 describe two vertices: the
        // first has one bone, the second has two.
        if (sum >= uint64_t(kCompressedWeightUnits))
        {
            if (out != nullptr)
            {
                for (uint32_t rest = slot; rest < 4; ++rest)
                {
                    // The slots after the last stored weight are cleared, so the vertex has no
                    // leftover influences.
                    out[vertex].weight[rest] = 0.0f;
                    out[vertex].boneIndex[rest] = 0;
                }
            }
            ++vertex;
            slot = 0;
            sum = 0;
        }
        else if (slot == 3)
        {
            // Three weights short of a whole use one more bone index but no fourth weight. For 12,
            // 9 and 6 the sum is 27, so the fourth weight is 4/31. The sum is below 31 in this
            // branch, so the subtraction cannot wrap.
            if (bone >= boneCount)
                return false;
            if (out != nullptr)
            {
                out[vertex].weight[3] = static_cast<float>(double(kCompressedWeightUnits - sum) / double(kCompressedWeightUnits));
                out[vertex].boneIndex[3] = static_cast<int32_t>(bones[bone]);
            }
            ++bone;
            ++vertex;
            slot = 0;
            sum = 0;
        }
    }
    // Running out of weights before the last vertex is accepted, as are unused bone indices.
    // Vertices that were not reached keep whatever the caller had put in out.
    return true;
}

// What the record says of its texture coordinates: the channel mask, the components of each of the
// four channels (0 when absent), and the number of floats they need in total.
struct DecodedTexCoords
{
    uint32_t mask = 0;
    int dimensions[4] = {};
    uint64_t totalItems = 0;
};

DecodedTexCoords GetDecodedTexCoords(const CompressedMesh& record, uint32_t vertexCount)
{
    DecodedTexCoords result;
    if (record.m_UVInfo != 0)
    {
        for (int k = 0; k < 4; ++k)
        {
            // Each channel has four bits: bit 2 says it is present and the low two hold its
            // dimension less one. An m_UVInfo of 0x75 gives channel 0 the value 5, two components,
            // and channel 1 the value 7, four components.
            const uint32_t info = (record.m_UVInfo >> (4 * k)) & 0xF;
            if ((info & 4) == 0)
                continue;
            result.dimensions[k] = int(info & 3) + 1;
            result.mask |= 1u << (kShaderChannelTexCoord0 + k);
            // Summed in 64 bits, because vertexCount comes from the record and has not been
            // checked at this point.
            result.totalItems += uint64_t(result.dimensions[k]) * vertexCount;
        }
    }
    else if (record.m_UV.m_NumItems != 0)
    {
        // Older records: one two-component channel, or two when the array holds four values a vertex.
        const bool twoChannels = uint64_t(record.m_UV.m_NumItems) == 4ull * vertexCount;
        // With 100 vertices, 400 stored values mean two channels, and any other count means one.
        // Whether the stream holds enough values for that is tested later, in HasDecodableStreams.
        for (int k = 0; k < (twoChannels ? 2 : 1); ++k)
        {
            result.dimensions[k] = 2;
            result.mask |= 1u << (kShaderChannelTexCoord0 + k);
            result.totalItems += 2ull * vertexCount;
        }
    }
    return result;
}

// Normals and tangents are stored as x and y; z comes back from unit length and the sign.
void RebuildUnitZ(uint8_t* element, bool positive)
{
    float* v = reinterpret_cast<float*>(element);
    // This is the square of the missing z. For x = 0.6 and y = 0 it is 0.64, so z becomes 0.8 or
    // -0.8.
    const float t = (1.0f - v[0] * v[0]) - v[1] * v[1];
    float z = 0.0f;
    if (t >= 0.0f)
        z = std::sqrt(t);
    else
    {
        // Quantised x and y can be slightly longer than a unit vector, and then no real z exists.
        // The pair is scaled back to length 1 and z stays 0: 0.8 and 0.7 have a squared length of
        // 1.13 and are divided by about 1.063.
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        v[0] /= length;
        v[1] /= length;
    }
    v[2] = positive ? z : -z;
}
// Normals keep x and y at the given bits and the sign of z.
void PackNormals(CompressedMesh& record, const Mesh& mesh, uint32_t n, int bits)
{
    const int count = static_cast<int>(n);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    normals.resize(n);
    mesh.GetNormals(normals.data());
    // Two components are taken at a stride of three floats, which steps over z. Its sign goes into
    // a stream of its own.
    PackedBitVector::PackFloats(record.m_Normals, reinterpret_cast<const float*>(normals.data()), 2, sizeof(Vector3f), count, bits, false);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    signs.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        signs[i] = normals[i].z > 0.0f ? 1u : 0u;
    PackedBitVector::PackUInt32(record.m_NormalSigns, signs.data(), count);
}

// Tangents keep x and y, and two signs: z's and w's.
void PackTangents(CompressedMesh& record, const Mesh& mesh, uint32_t n, int bits)
{
    const int count = static_cast<int>(n);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    tangents.resize(n);
    mesh.GetTangents(tangents.data());
    PackedBitVector::PackFloats(record.m_Tangents, reinterpret_cast<const float*>(tangents.data()), 2, sizeof(Vector4f), count, bits,
                                false);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    signs.resize(size_t(n) * 2);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Signs are interleaved, z at 2 * i and w at 2 * i + 1. DecodeTangents reads them back in
        // the same order.
        signs[2 * i] = tangents[i].z > 0.0f ? 1u : 0u;
        signs[2 * i + 1] = tangents[i].w > 0.0f ? 1u : 0u;
    }
    PackedBitVector::PackUInt32(record.m_TangentSigns, signs.data(), count * 2);
}

// The skin in 31sts: up to three weights a vertex, stopping once they sum to a whole; the last
// of them takes the remainder, or a fourth bone is named and its weight is left implied.
void PackSkin(CompressedMesh& record, const dynamic_array<BoneWeights4>& skin)
{
    dynamic_array<uint32_t> weights(kMemTempAlloc);
    dynamic_array<uint32_t> bones(kMemTempAlloc);
    for (const BoneWeights4& entry : skin)
    {
        // A weight that is not a number counts as present.
        const int last = entry.weight[3] != 0.0f ? 3 : entry.weight[2] != 0.0f ? 2 : entry.weight[1] != 0.0f ? 1 : 0;
        // The first weight is stored even when it is 0, so every vertex contributes at least one
        // weight and one bone.
        uint32_t sum = QuantiseSkinWeight(entry.weight[0]);
        weights.push_back(sum);
        bones.push_back(static_cast<uint32_t>(entry.boneIndex[0]));
        // Slots up to the last used one are stored in order, at most the first three, including
        // zero weights between used ones. Weights 0.5, 0, 0.5 thus keep their places and come out
        // as 15, 0 and 16.
        for (int j = 1; j <= (last < 2 ? last : 2); ++j)
        {
            // The walk closes a vertex at 31 units, so another weight stored after that would be
            // read as the next vertex's first.
            if (sum >= uint32_t(kCompressedWeightUnits))
                break;
            const uint32_t weight = QuantiseSkinWeight(entry.weight[j]);
            weights.push_back(weight);
            bones.push_back(static_cast<uint32_t>(entry.boneIndex[j]));
            sum += weight;
        }
        // Truncation usually leaves the sum short, and a short vertex would swallow the weights of
        // the next one. For 0.5, 0.3, 0.2 the units are 15, 9 and 6, and the last is raised to 7.
        // For 0.4, 0.3, 0.2, 0.1 they are 12, 9 and 6, so the fourth bone is named and the decoder
        // gives it the remaining 4.
        if (sum <= uint32_t(kCompressedWeightUnits - 1))
        {
            if (last == 3)
                bones.push_back(static_cast<uint32_t>(entry.boneIndex[3]));
            else
                weights.back() += uint32_t(kCompressedWeightUnits) - sum;
        }
    }
    // The two streams may differ in length, since an implied fourth weight adds a bone without
    // adding a weight.
    PackedBitVector::PackUInt32(record.m_Weights, weights.data(), static_cast<int>(weights.size()));
    PackedBitVector::PackUInt32(record.m_BoneIndices, bones.data(), static_cast<int>(bones.size()));
}

// The vertex layout a record decodes into: its channels and their formats; colours stay floats
// when the stored range leaves 0..1, and become bytes otherwise.
struct DecodedLayout
{
    uint32_t channels = 0;
    ChannelFormats formats = DefaultChannelFormats;
    bool floatColors = false;
};

// A channel is present when its stream holds items; texture coordinates come from the mask already
// worked out. Formats start from the defaults, and only the texture coordinate dimensions and the
// colour format are changed.
DecodedLayout GetDecodedLayout(const CompressedMesh& record, const DecodedTexCoords& texCoords)
{
    DecodedLayout layout;
    layout.channels = texCoords.mask;
    if (record.m_Vertices.m_NumItems != 0)
        layout.channels |= kShaderChannelMaskVertex;
    if (record.m_Normals.m_NumItems != 0)
        layout.channels |= kShaderChannelMaskNormal;
    if (record.m_Tangents.m_NumItems != 0)
        layout.channels |= kShaderChannelMaskTangent;
    if (record.m_FloatColors.m_NumItems != 0)
        layout.channels |= kShaderChannelMaskColor;
    for (int k = 0; k < 4; ++k)
    {
        if (texCoords.dimensions[k] != 0)
            layout.formats[kShaderChannelTexCoord0 + k].dimension = static_cast<uint8_t>(texCoords.dimensions[k]);
    }
    // The start and range of the colour stream give its lowest and highest value. A start of 0
    // with a range of 2.5 reaches past 1, which a byte could not hold, so such colours stay
    // floats.
    layout.floatColors = record.m_FloatColors.m_Start < 0.0f || record.m_FloatColors.m_Start + record.m_FloatColors.m_Range > 1.0f;
    if (layout.floatColors)
        layout.formats[kShaderChannelColor] = ChannelFormat{kVertexFormatFloat, 4};
    return layout;
}

// Whether every stream is whole and every count fits what it decodes into, checked before
// anything is sized by them.
bool HasDecodableStreams(const CompressedMesh& record, uint32_t n, const DecodedTexCoords& texCoords, const DecodedLayout& layout)
{
    // IsConsistent ties the normal, tangent and colour counts to the vertex count; the tests below
    // add what it does not look at. Once one fails, the result stays false.
    bool sound = record.IsConsistent();
    const PackedBitVectorFloat* floatVectors[] = {&record.m_Vertices, &record.m_UV, &record.m_Normals, &record.m_Tangents,
                                                  &record.m_FloatColors};
    const PackedBitVectorInt* intVectors[] = {&record.m_Weights, &record.m_NormalSigns, &record.m_TangentSigns, &record.m_BoneIndices,
                                              &record.m_Triangles};
    for (const PackedBitVectorFloat* vector : floatVectors)
        sound = sound && PackedBitVector::IsStreamComplete(*vector);
    for (const PackedBitVectorInt* vector : intVectors)
        sound = sound && PackedBitVector::IsStreamComplete(*vector);
    // The decoder reads exactly totalItems floats from the stream, so fewer would be read past its
    // end. Extra items are tolerated and ignored.
    sound = sound && texCoords.totalItems <= record.m_UV.m_NumItems;

    // The size of one vertex is the sum of its channels' elements. At 48 bytes a vertex the limit
    // allows 44,739,242 vertices. The product is made in 64 bits, so it cannot wrap below the
    // limit.
    uint64_t vertexSize = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((layout.channels & (1u << channel)) != 0)
            vertexSize += uint64_t(GetVertexFormatSize(layout.formats[channel].format)) * layout.formats[channel].dimension;
    }
    sound = sound && vertexSize * n <= kMaxDecodedVertexBytes;
    // A stream of 0-bit values costs no bytes whatever its count. A vertex takes one to three
    // stored weights and at most four bones.
    sound = sound && uint64_t(record.m_Triangles.m_NumItems) * 2 <= kMaxDecodedVertexBytes;
    // The positions and the indices fix the sizes of what is built. As 0-bit streams (every
    // value the same) they cost nothing in the file, so their counts are bounded: a million
    // vertices at one point or a million indices of vertex 0 draw nothing.
    sound = sound && (record.m_Vertices.m_BitSize != 0 || record.m_Vertices.m_NumItems <= 3 * kMaxZeroBitDecodedItems);
    sound = sound && (record.m_Triangles.m_BitSize != 0 || record.m_Triangles.m_NumItems <= kMaxZeroBitDecodedItems);
    // These bounds come before the skin arrays are sized in DecompressMesh. For 100 vertices they
    // allow 300 weights and 400 bone indices.
    return sound && uint64_t(record.m_Weights.m_NumItems) <= 3ull * n && uint64_t(record.m_BoneIndices.m_NumItems) <= 4ull * n;
}

int ChannelStride(const VertexData& vertices, int channel) { return static_cast<int>(vertices.GetChannelStride(channel)); }

// The texture coordinates follow each other in the stream, channel after channel.
void DecodeTexCoords(const CompressedMesh& record, const DecodedTexCoords& texCoords, uint32_t n, VertexData& vertices)
{
    // Counts floats, not vertices, from the start of the stream. With 100 vertices, a
    // two-component channel 0 takes items 0 to 199 and the next channel starts at 200. Absent
    // channels do not advance it.
    int firstItem = 0;
    for (int k = 0; k < 4; ++k)
    {
        const int dimension = texCoords.dimensions[k];
        if (dimension == 0)
            continue;
        const int channel = kShaderChannelTexCoord0 + k;
        PackedBitVector::UnpackFloats(record.m_UV, reinterpret_cast<float*>(vertices.GetChannelDataPtr(channel)), dimension,
                                      ChannelStride(vertices, channel), firstItem, int(n));
        firstItem += dimension * int(n);
    }
}

void DecodeNormals(const CompressedMesh& record, uint32_t n, VertexData& vertices)
{
    uint8_t* normals = vertices.GetChannelDataPtr(kShaderChannelNormal);
    const int stride = ChannelStride(vertices, kShaderChannelNormal);
    // The packed x and y go straight into the first two floats of each vertex's normal; the third
    // float is not valid until RebuildUnitZ has run.
    PackedBitVector::UnpackFloats(record.m_Normals, reinterpret_cast<float*>(normals), 2, stride, 0, int(n));
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    // UnpackInts is given no size, so the array must match the stream's item count. IsConsistent
    // has established that there are n signs whenever normals exist.
    signs.resize(n);
    PackedBitVector::UnpackInts(record.m_NormalSigns, signs.data());
    for (uint32_t i = 0; i < n; ++i)
        RebuildUnitZ(normals + size_t(i) * stride, signs[i] != 0);
}

// Two signs a tangent: its z and its w (the bitangent's direction).
void DecodeTangents(const CompressedMesh& record, uint32_t n, VertexData& vertices)
{
    uint8_t* tangents = vertices.GetChannelDataPtr(kShaderChannelTangent);
    const int stride = ChannelStride(vertices, kShaderChannelTangent);
    PackedBitVector::UnpackFloats(record.m_Tangents, reinterpret_cast<float*>(tangents), 2, stride, 0, int(n));
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    // Two signs a tangent, the count IsConsistent demands; the unpacking below fills the array to
    // that length.
    signs.resize(size_t(n) * 2);
    PackedBitVector::UnpackInts(record.m_TangentSigns, signs.data());
    for (uint32_t i = 0; i < n; ++i)
    {
        uint8_t* element = tangents + size_t(i) * stride;
        RebuildUnitZ(element, signs[2 * i] != 0);
        // The fourth float is not in the packed pair, so it is set here, to exactly 1 or -1.
        reinterpret_cast<float*>(element)[3] = signs[2 * i + 1] == 1 ? 1.0f : -1.0f;
    }
}

void DecodeColors(const CompressedMesh& record, uint32_t n, bool floatColors, VertexData& vertices)
{
    uint8_t* colors = vertices.GetChannelDataPtr(kShaderChannelColor);
    const int stride = ChannelStride(vertices, kShaderChannelColor);
    if (floatColors)
    {
        PackedBitVector::UnpackFloats(record.m_FloatColors, reinterpret_cast<float*>(colors), 4, stride, 0, int(n));
        return;
    }
    // Byte colours cannot be unpacked in place: the floats go to a temporary array first, 16 bytes
    // to a colour.
    dynamic_array<float> values(kMemTempAlloc);
    values.resize(size_t(n) * 4);
    PackedBitVector::UnpackFloats(record.m_FloatColors, values.data(), 4, 16, 0, int(n));
    for (uint32_t i = 0; i < n; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            float value = values[size_t(i) * 4 + c];
            // Clamped because converting a float outside a byte's range is undefined in C++. A NaN
            // fails the first comparison and becomes 0.
            value = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
            // Adding 0.5 before truncating rounds to the nearest byte: 0.5 gives 128 and 1.0 gives
            // 255.
            colors[size_t(i) * stride + c] = static_cast<uint8_t>(std::trunc(value * 255.0f + 0.5f));
        }
    }
}
} // namespace

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the streams in the stored record, so reordering
    // them would change the format.
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(CompressedMesh);

// Checks only the counts that follow from the number of vertices: two items a normal or tangent,
// one sign a normal and two a tangent, four items a colour. An empty stream means the channel is
// absent and passes. Texture coordinates, skin and the stream bytes are checked in
// HasDecodableStreams.
bool CompressedMesh::IsConsistent() const
{
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    // Held in 64 bits so that 4 * n cannot wrap for a large item count and match by accident.
    const uint64_t n = m_Vertices.m_NumItems / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    return true;
}

MeshCompressionBitSizes GetMeshCompressionBitSizes(int level)
{
    // A level outside 0..3 falls back to the row for level 0.
    return level >= 0 && level <= 3 ? kMeshCompressionBitSizes[level] : kMeshCompressionBitSizes[0];
}

// Fills the record from the mesh, one stream per channel the mesh has. Streams of absent channels
// are not written, not even emptied, so the caller should pass a fresh record; only m_UVInfo is
// reset here.
void CompressMesh(CompressedMesh& record, const Mesh& mesh, const MeshCompressionBitSizes& bitSizes)
{
    const VertexData& vertices = mesh.GetVertexData();
    const uint32_t n = vertices.GetVertexCount();
    const int count = static_cast<int>(n);

    if (vertices.HasChannel(kShaderChannelVertex))
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize(n);
        mesh.GetVertices(positions.data());
        PackedBitVector::PackFloats(record.m_Vertices, reinterpret_cast<const float*>(positions.data()), 3, sizeof(Vector3f), count, CapCompressionBits(bitSizes.positions),
                                    false);
    }

    const MeshSharedData& data = mesh.GetSharedData();
    // The index buffer is held as bytes and packed as 16-bit values, hence half its size as the
    // count. DecompressMesh doubles the count again.
    PackedBitVector::PackUInt16(record.m_Triangles, reinterpret_cast<const uint16_t*>(data.indexBuffer.data()),
                                static_cast<int>(data.indexBuffer.size() / 2));

    record.m_UVInfo = 0;
    dynamic_array<float> texCoords(kMemTempAlloc);
    for (int k = 0; k < 4; ++k)
    {
        const int channel = kShaderChannelTexCoord0 + k;
        if (!vertices.HasChannel(channel))
            continue;
        const int dimension = vertices.GetChannel(channel).dimension;
        // Two components give (2 - 1) | 4 = 5, shifted by four bits per channel. Bit 2 marks the
        // channel as present, so even a one-component channel leaves a nonzero value.
        record.m_UVInfo |= uint32_t((dimension - 1) | 4) << (4 * k);
        const size_t first = texCoords.size();
        texCoords.resize(first + size_t(dimension) * n);
        // Channels are appended one after another, the order DecodeTexCoords relies on. The array
        // is resized first, since growing it may move the data the pointer refers to.
        mesh.GetUVs(k, texCoords.data() + first, dimension);
    }
    // The channels can differ in dimension, so the whole array is packed as a single element of
    // size() components instead of one element per vertex.
    if (!texCoords.empty())
        PackedBitVector::PackFloats(record.m_UV, texCoords.data(), static_cast<int>(texCoords.size()), 0, 1, CapCompressionBits(bitSizes.texCoords),
                                    true);

    const int normalBits = CapCompressionBits(bitSizes.normals);
    if (vertices.HasChannel(kShaderChannelNormal))
        PackNormals(record, mesh, n, normalBits);
    if (vertices.HasChannel(kShaderChannelTangent))
        PackTangents(record, mesh, n, normalBits);
    if (vertices.HasChannel(kShaderChannelColor))
    {
        dynamic_array<ColorRGBA> colors(kMemTempAlloc);
        colors.resize(n);
        mesh.GetColors(colors.data());
        PackedBitVector::PackFloats(record.m_FloatColors, reinterpret_cast<const float*>(colors.data()), 4, sizeof(ColorRGBA), count, CapCompressionBits(bitSizes.colors),
                                    false);
    }

    if (!data.skin.empty())
        PackSkin(record, data.skin);
}

// Rebuilds the mesh from the record and returns whether it succeeded. A record that fails the
// checks is logged and leaves the mesh untouched. A failure to get the vertex block comes later,
// when the indices have been replaced, and leaves the mesh without vertices or skin.
bool DecompressMesh(const CompressedMesh& record, Mesh& mesh)
{
    // The vertex count is not stored; it follows from the position components, three to a vertex.
    // A record without positions therefore has no vertices.
    const uint32_t n = record.m_Vertices.m_NumItems / 3;
    const DecodedTexCoords texCoords = GetDecodedTexCoords(record, n);
    const DecodedLayout layout = GetDecodedLayout(record, texCoords);
    bool sound = HasDecodableStreams(record, n, texCoords, layout);

    // Everything the skin walk needs is unpacked and walked before the mesh is touched.
    dynamic_array<uint32_t> weights(kMemTempAlloc);
    dynamic_array<uint32_t> bones(kMemTempAlloc);
    // Runs only once the stream checks have passed, because the resizes use the record's counts.
    // Without weights both arrays stay empty, and bone indices alone do not make a skin.
    if (sound && record.m_Weights.m_NumItems != 0)
    {
        weights.resize(record.m_Weights.m_NumItems);
        bones.resize(record.m_BoneIndices.m_NumItems);
        sound = PackedBitVector::UnpackInts(record.m_Weights, weights.data()) && PackedBitVector::UnpackInts(record.m_BoneIndices, bones.data()) &&
                WalkCompressedSkin(weights.data(), uint32_t(weights.size()), bones.data(), uint32_t(bones.size()), n, nullptr);
    }
    if (!sound)
    {
        MORIX_LOG_ERROR("Corrupt compressed mesh");
        return false;
    }

    // Comes before the reference to the shared data is taken, since unsharing may give the mesh
    // other data. Without it, the writes below would also change meshes that share the data.
    mesh.UnshareDataIfShared();
    MeshSharedData& data = *mesh.m_SharedData;

    // Two bytes per index, sized before the unpacking writes into it.
    data.indexBuffer.resize(size_t(record.m_Triangles.m_NumItems) * 2);
    PackedBitVector::UnpackInts(record.m_Triangles, reinterpret_cast<uint16_t*>(data.indexBuffer.data()));

    mesh.ResizeVertices(n, layout.channels, layout.channels, layout.formats);
    VertexData& vertices = data.vertexData;
    // Both count and channels must be as asked for, because the decoders below write through
    // channel pointers and strides without checking them again.
    if (vertices.GetVertexCount() != n || vertices.GetChannelMask() != layout.channels)
    {
        // The block could not be had; the layer below has said why.
        vertices.FreeData();
        data.skin.clear();
        mesh.MarkModified(kShaderChannelMaskAll, true);
        return false;
    }
    // A record of no vertices may still name channels: there is no block to write them into.
    if (n != 0)
    {
        if ((layout.channels & kShaderChannelMaskVertex) != 0)
            PackedBitVector::UnpackFloats(record.m_Vertices, reinterpret_cast<float*>(vertices.GetChannelDataPtr(kShaderChannelVertex)), 3,
                                          ChannelStride(vertices, kShaderChannelVertex), 0, int(n));
        // Needs no mask test of its own: channels with dimension 0 are skipped inside.
        DecodeTexCoords(record, texCoords, n, vertices);
        if ((layout.channels & kShaderChannelMaskNormal) != 0)
            DecodeNormals(record, n, vertices);
        if ((layout.channels & kShaderChannelMaskTangent) != 0)
            DecodeTangents(record, n, vertices);
        if ((layout.channels & kShaderChannelMaskColor) != 0)
            DecodeColors(record, n, layout.floatColors, vertices);
    }

    // The record's skin replaces the mesh's; a record without weights leaves no skin behind.
    data.skin.clear();
    if (!weights.empty())
    {
        data.skin.resize(n);
        // The walk may end before the last vertex, so every entry is given its default value
        // first.
        for (BoneWeights4& entry : data.skin)
            entry = BoneWeights4{};
        // The same input passed the walk without output earlier, so this one cannot fail and its
        // result is not needed.
        WalkCompressedSkin(weights.data(), uint32_t(weights.size()), bones.data(), uint32_t(bones.size()), n, data.skin.data());
    }
    // Runs when there is no skin as well, so that nothing cached from the earlier skin outlives
    // it. The mesh is then marked modified for every channel, since all of its vertex data was
    // rebuilt.
    mesh.ClearSkinCaches();
    mesh.MarkModified(kShaderChannelMaskAll, true);
    return true;
}
} // namespace morix
