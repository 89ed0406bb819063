/*
 * Skins vertices with SSE: each vertex blends its bone matrices by the stored weights and applies
 * the result to position, normal and tangent. The entry function checks the record, picks a kernel
 * from a table by bones per vertex and channels present, and hands it plain pointers and strides.
 * The kernel templates fix those choices at compile time, so the vertex loop does not test them.
 * Channels are loaded and stored four floats at a time, which is why the layout check must run
 * first and the last vertex takes its own path.
 */
#include "Runtime/GraphicsAssets/Skinning/SkinningKernels.h"

#include <xmmintrin.h>

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"

namespace morix
{
namespace
{
// Room for the largest stride and a window starting inside it.
constexpr size_t kSkinLastVertexBuffer = 272;

// The four columns of the blended matrix. c3 is the translation and is added to positions only.
struct SkinBlend
{
    __m128 c0, c1, c2, c3;
};

// The cast turns a negative index into a large unsigned one, so a single comparison covers both
// ends: with last = 9, indices 12 and -1 both give 9.
inline uint32_t ClampSkinBone(int32_t index, uint32_t last)
{
    const uint32_t i = uint32_t(index);
    return i < last ? i : last;
}

inline void LoadSkinMatrix(const float* m, SkinBlend& b)
{
    b.c0 = _mm_loadu_ps(m);
    b.c1 = _mm_loadu_ps(m + 4);
    b.c2 = _mm_loadu_ps(m + 8);
    b.c3 = _mm_loadu_ps(m + 12);
}

inline void AddWeightedSkinMatrix(const float* m, __m128 w, SkinBlend& b)
{
    b.c0 = _mm_add_ps(b.c0, _mm_mul_ps(_mm_loadu_ps(m), w));
    b.c1 = _mm_add_ps(b.c1, _mm_mul_ps(_mm_loadu_ps(m + 4), w));
    b.c2 = _mm_add_ps(b.c2, _mm_mul_ps(_mm_loadu_ps(m + 8), w));
    b.c3 = _mm_add_ps(b.c3, _mm_mul_ps(_mm_loadu_ps(m + 12), w));
}

inline void MulSkinMatrix(const float* m, __m128 w, SkinBlend& b)
{
    b.c0 = _mm_mul_ps(_mm_loadu_ps(m), w);
    b.c1 = _mm_mul_ps(_mm_loadu_ps(m + 4), w);
    b.c2 = _mm_mul_ps(_mm_loadu_ps(m + 8), w);
    b.c3 = _mm_mul_ps(_mm_loadu_ps(m + 12), w);
}

// The influence record of each bone count and its blend, in the stated order of operations.
template<int kBones>
struct SkinInfluence;

// With one bone the influence is a bare 4-byte index without a weight, so the matrix is used
// exactly as loaded.
template<>
struct SkinInfluence<1>
{
    static constexpr size_t kStride = 4;
    static void Blend(const uint8_t* influence, const float* matrices, uint32_t last, SkinBlend& b)
    {
        int32_t index;
        std::memcpy(&index, influence, 4);
        LoadSkinMatrix(matrices + size_t(ClampSkinBone(index, last)) * 16, b);
    }
};

// The first matrix is multiplied into the blend and the second added, so the blend needs no
// clearing beforehand. Weights 0.75 and 0.25 on translations of 4 and 8 give 3 + 2 = 5.
template<>
struct SkinInfluence<2>
{
    static constexpr size_t kStride = sizeof(BoneWeights2);
    static void Blend(const uint8_t* influence, const float* matrices, uint32_t last, SkinBlend& b)
    {
        BoneWeights2 w;
        std::memcpy(&w, influence, sizeof(w));
        MulSkinMatrix(matrices + size_t(ClampSkinBone(w.boneIndex[0], last)) * 16, _mm_set1_ps(w.weight[0]), b);
        AddWeightedSkinMatrix(matrices + size_t(ClampSkinBone(w.boneIndex[1], last)) * 16, _mm_set1_ps(w.weight[1]), b);
    }
};

template<>
struct SkinInfluence<4>
{
    static constexpr size_t kStride = sizeof(BoneWeights4);
    static void Blend(const uint8_t* influence, const float* matrices, uint32_t last, SkinBlend& b)
    {
        BoneWeights4 w;
        // Copied to a local so that the influence data needs no particular alignment.
        std::memcpy(&w, influence, sizeof(w));
        // Bones are summed in the order 0 to 3. Float addition depends on order, so rearranging
        // these lines can change the low bits of the result.
        MulSkinMatrix(matrices + size_t(ClampSkinBone(w.boneIndex[0], last)) * 16, _mm_set1_ps(w.weight[0]), b);
        AddWeightedSkinMatrix(matrices + size_t(ClampSkinBone(w.boneIndex[1], last)) * 16, _mm_set1_ps(w.weight[1]), b);
        AddWeightedSkinMatrix(matrices + size_t(ClampSkinBone(w.boneIndex[2], last)) * 16, _mm_set1_ps(w.weight[2]), b);
        AddWeightedSkinMatrix(matrices + size_t(ClampSkinBone(w.boneIndex[3], last)) * 16, _mm_set1_ps(w.weight[3]), b);
    }
};

// The all-ones lanes of the mask take x, y and z from the skinned value, the zero lane takes the
// fourth float from the source. That float may be a tangent's w or part of the next channel, so a
// four-float store must not change it.
inline __m128 SkinKeepFourth(__m128 skinned, __m128 source)
{
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_or_ps(_mm_and_ps(xyz, skinned), _mm_andnot_ps(xyz, source));
}

// Computes x * c0 + y * c1 + z * c2. The fourth component of v is ignored, and the caller adds the
// translation where it wants one.
inline __m128 SkinDirection(const SkinBlend& b, __m128 v)
{
    __m128 r = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), b.c0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), b.c1));
    return _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), b.c2));
}

// Values that stay the same for a whole kernel call. lastBone is inclusive, and the normal and
// tangent offsets apply to both source and output, whose strides may still differ.
struct SkinKernelArgs
{
    const uint8_t* source;
    const uint8_t* influences;
    uint8_t* output;
    const float* matrices;
    uint32_t lastBone;
    size_t sourceStride;
    size_t outputStride;
    size_t normalOffset;
    size_t tangentOffset;
    uint32_t count;
};

// Loads all channels first, then stores position, normal and tangent in that order. With a normal
// at offset 12, the position's store covers bytes 0 to 15 and so puts the unskinned normal x
// there; the normal's store must follow to replace it.
template<int kBones, bool kNormals, bool kTangents>
inline void SkinOneVertex(const SkinKernelArgs& a, const uint8_t* source, const uint8_t* influence, uint8_t* output)
{
    SkinBlend b;
    SkinInfluence<kBones>::Blend(influence, a.matrices, a.lastBone, b);
    const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(source));
    __m128 n, t;
    if constexpr (kNormals)
        n = _mm_loadu_ps(reinterpret_cast<const float*>(source + a.normalOffset));
    if constexpr (kTangents)
        t = _mm_loadu_ps(reinterpret_cast<const float*>(source + a.tangentOffset));
    _mm_storeu_ps(reinterpret_cast<float*>(output), SkinKeepFourth(_mm_add_ps(SkinDirection(b, p), b.c3), p));
    if constexpr (kNormals)
        _mm_storeu_ps(reinterpret_cast<float*>(output + a.normalOffset), SkinKeepFourth(SkinDirection(b, n), n));
    if constexpr (kTangents)
        _mm_storeu_ps(reinterpret_cast<float*>(output + a.tangentOffset), SkinKeepFourth(SkinDirection(b, t), t));
}

// One loop without branches over all but the last vertex; the last one through local buffers,
// so a 16-byte window never reaches past either array.
template<int kBones, bool kNormals, bool kTangents>
void SkinKernel(const SkinKernelArgs& a)
{
    // The code after the loop handles one vertex unconditionally, so an empty run has to leave
    // here.
    if (a.count == 0)
        return;
    const uint8_t* source = a.source;
    const uint8_t* influence = a.influences;
    uint8_t* output = a.output;
    // Stops one vertex early. A position or normal window can run up to 4 bytes into the next
    // vertex; in the output, those bytes are rewritten when that vertex's position is stored.
    for (uint32_t v = 0; v + 1 < a.count; ++v)
    {
        // Prefetching is only a hint and does not fault, so the address may lie past the end of
        // the source.
        _mm_prefetch(reinterpret_cast<const char*>(source + 256), _MM_HINT_T0);
        SkinOneVertex<kBones, kNormals, kTangents>(a, source, influence, output);
        source += a.sourceStride;
        influence += SkinInfluence<kBones>::kStride;
        output += a.outputStride;
    }
    alignas(16) uint8_t localSource[kSkinLastVertexBuffer] = {};
    alignas(16) uint8_t localOutput[kSkinLastVertexBuffer];
    std::memcpy(localSource, source, a.sourceStride);
    // Starts the output as a copy of the source vertex, so bytes outside the windows hold defined
    // values when the whole stride is copied out. With strides of 24 and 32, bytes 24 to 31 of the
    // last vertex come out as zero.
    std::memcpy(localOutput, localSource, sizeof(localOutput));
    SkinOneVertex<kBones, kNormals, kTangents>(a, localSource, influence, localOutput);
    std::memcpy(output, localOutput, a.outputStride);
}

using SkinKernelFunction = void (*)(const SkinKernelArgs&);

constexpr SkinKernelFunction SkinPositions1 = &SkinKernel<1, false, false>;
constexpr SkinKernelFunction SkinPositions2 = &SkinKernel<2, false, false>;
constexpr SkinKernelFunction SkinPositions4 = &SkinKernel<4, false, false>;
constexpr SkinKernelFunction SkinPositionsNormals1 = &SkinKernel<1, true, false>;
constexpr SkinKernelFunction SkinPositionsNormals2 = &SkinKernel<2, true, false>;
constexpr SkinKernelFunction SkinPositionsNormals4 = &SkinKernel<4, true, false>;
constexpr SkinKernelFunction SkinPositionsNormalsTangents2 = &SkinKernel<2, true, true>;
constexpr SkinKernelFunction SkinPositionsNormalsTangents4 = &SkinKernel<4, true, true>;

// Rows: 1, 2, 4 bones; columns: positions, with normals, with normals and tangents.
constexpr SkinKernelFunction kSkinKernels[3][3] = {
    {SkinPositions1, SkinPositionsNormals1, &SkinKernel<1, true, true>},
    {SkinPositions2, SkinPositionsNormals2, SkinPositionsNormalsTangents2},
    {SkinPositions4, SkinPositionsNormals4, SkinPositionsNormalsTangents4},
};

// Takes 64-bit values so that a large offset cannot overflow when the size is added.
bool IsSkinningWindowInside(int64_t offset, int64_t bytes, int64_t stride) { return offset >= 0 && offset + bytes <= stride; }
} // namespace

// A normal needs only 12 of its 16 window bytes inside the stride, a tangent all 16. So a normal
// at 12 fits a stride of 24, while a tangent at 24 needs at least 40. Both strides must pass, as
// one offset serves source and output.
bool IsSkinningLayoutValid(const SkinningRecord& r)
{
    if (r.sourceStride < 12 || r.outputStride < 12 || r.sourceStride > kMaxSkinningStride || r.outputStride > kMaxSkinningStride)
        return false;
    if (r.hasNormals)
    {
        // The normal's fourth component may be the next channel's first (windows overlap).
        if (!IsSkinningWindowInside(r.normalOffset, 12, r.sourceStride) || !IsSkinningWindowInside(r.normalOffset, 12, r.outputStride))
            return false;
    }
    if (r.hasTangents)
    {
        if (!IsSkinningWindowInside(r.tangentOffset, 16, r.sourceStride) || !IsSkinningWindowInside(r.tangentOffset, 16, r.outputStride))
            return false;
    }
    return true;
}

void SkinVertices(const SkinningRecord& record)
{
    int row;
    switch (record.bonesPerVertex)
    {
        case 1: row = 0; break;
        case 2: row = 1; break;
        case 4: row = 2; break;
        // Any other bone count leaves the output untouched and logs nothing.
        default: return;
    }
    // The bone count must be known to be positive here, because boneCount - 1 becomes the unsigned
    // clamp limit below and would wrap to a huge value for zero bones.
    if (record.vertexCount <= 0 || record.boneCount <= 0 || record.boneMatrices == nullptr || record.boneInfluences == nullptr ||
        record.sourceVertices == nullptr || record.outputVertices == nullptr)
        return;
    if (!IsSkinningLayoutValid(record))
    {
        MORIX_LOG_ERROR("Skinning skipped: vertex stride %d/%d with normal at %d and tangent at %d does not fit", record.sourceStride,
                        record.outputStride, record.normalOffset, record.tangentOffset);
        return;
    }
    // Tangents are skinned only together with normals; a record with tangents alone takes column 0
    // and relies on the copy at the end.
    const int column = !record.hasNormals ? 0 : (record.hasTangents ? 2 : 1);
    // An absent channel passes offset 0, since the layout check does not look at its stored
    // offset.
    const SkinKernelArgs args{static_cast<const uint8_t*>(record.sourceVertices),
                              static_cast<const uint8_t*>(record.boneInfluences),
                              static_cast<uint8_t*>(record.outputVertices),
                              record.boneMatrices->m_Data,
                              uint32_t(record.boneCount - 1),
                              size_t(record.sourceStride),
                              size_t(record.outputStride),
                              size_t(record.hasNormals ? record.normalOffset : 0),
                              size_t(record.hasTangents ? record.tangentOffset : 0),
                              uint32_t(record.vertexCount)};
    kSkinKernels[row][column](args);

    // Tangents the position-only kernel leaves alone are passed through, so no output vertex
    // keeps bytes of an earlier frame or of scratch.
    if (!record.hasNormals && record.hasTangents)
    {
        // The layout check tests the tangent window whether or not there are normals, so these 16
        // bytes lie inside both strides.
        const uint8_t* source = args.source + record.tangentOffset;
        uint8_t* output = args.output + record.tangentOffset;
        for (uint32_t v = 0; v < args.count; ++v, source += args.sourceStride, output += args.outputStride)
            std::memcpy(output, source, 16);
    }
}
} // namespace morix
