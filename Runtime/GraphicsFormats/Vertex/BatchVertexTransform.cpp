/*
 * Transforms the vertices of one batch piece by a matrix and writes them tightly packed, with
 * normals, colour and tangents added where the flags ask for them. TransformVerticesForBatch
 * prepares the matrix columns, picks one of eight kernels by what the source holds and whether an
 * extended flag is set, and returns the end of the output. GetBatchVertexSize computes the bytes
 * per vertex by the same conditions, so it and the kernel must change together. A destination
 * needs that size times the vertex count.
 */
#include "Runtime/GraphicsFormats/Vertex/BatchVertexTransform.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
namespace
{
// Columns of the three matrices a batch piece needs, as 4-wide registers (the fourth lane of a
// 3x3 column is 0 and never stored).
struct BatchMatrices
{
    // Columns 0 to 2 turn and scale, and column 3 is the translation, added to positions only. The
    // other members are filled only when the chosen kernel reads them and are otherwise
    // uninitialised.
    __m128 position[4];
    __m128 normal[3];
    __m128 direction[3];
    float madeUpNormal[3];
    float madeUpTangent[4];
};

inline __m128 LoadBatchColumn3(const Matrix3x3f& m, int column)
{
    return _mm_setr_ps(m.m_Data[column * 3], m.m_Data[column * 3 + 1], m.m_Data[column * 3 + 2], 0.0f);
}

// Goes through memcpy, so vertex data may lie at any byte offset, and reads just four bytes.
inline __m128 LoadBatchFloat(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, 4);
    return _mm_set1_ps(value);
}

// ((x * c0 + y * c1) + z * c2), the order the reference results rely on.
inline __m128 TransformBatchDirection(const __m128* columns, const uint8_t* at)
{
    // Float addition is not associative, so regrouping the sums or fusing a multiply with an add
    // could change the last bits of a result. Just 12 bytes are read from the vertex.
    __m128 sum = _mm_mul_ps(LoadBatchFloat(at), columns[0]);
    sum = _mm_add_ps(sum, _mm_mul_ps(LoadBatchFloat(at + 4), columns[1]));
    return _mm_add_ps(sum, _mm_mul_ps(LoadBatchFloat(at + 8), columns[2]));
}

inline uint8_t* StoreBatchFloat3(uint8_t* out, __m128 value)
{
    // Writes 8 bytes and then 4, never a full register. A 16-byte store would run past the end of
    // the buffer on a last vertex that ends with these three floats. Neither store needs
    // alignment.
    _mm_storel_pi(reinterpret_cast<__m64*>(out), value);
    _mm_store_ss(reinterpret_cast<float*>(out + 8), _mm_movehl_ps(value, value));
    return out + 12;
}

// The colour and texture-coordinate block of a vertex: a copy of a size known here for the
// common blocks (a colour, one or two coordinate pairs), so no library call per vertex.
inline void CopyBatchChannelWords(uint8_t* out, const uint8_t* in, uint32_t words)
{
    switch (words)
    {
        case 1: std::memcpy(out, in, 4); break;
        case 2: std::memcpy(out, in, 8); break;
        case 3: std::memcpy(out, in, 12); break;
        case 4: std::memcpy(out, in, 16); break;
        case 5: std::memcpy(out, in, 20); break;
        case 6: std::memcpy(out, in, 24); break;
        default: std::memcpy(out, in, size_t(words) * 4); break;
    }
}

// One loop per source shape; the extended kernels add the made-up and constant channels.
template<bool kSourceNormal, bool kSourceTangent, bool kExtended>
uint8_t* TransformBatchKernel(uint8_t* out, const BatchMatrices& m, uint32_t count, const uint8_t* source, int normalOffset,
                              int tangentOffset, uint32_t sourceStride, const uint8_t* channels, uint32_t channelStride,
                              uint32_t channelWords, BatchVertexFlags flags, uint32_t color)
{
    // A made-up channel is written only when the source lacks it, even if the flag is set. Without
    // kExtended all four conditions are constant false, so the plain kernels drop those branches.
    const bool makeNormal = kExtended && !kSourceNormal && (flags & kBatchMakeNormal);
    const bool writeColor = kExtended && (flags & kBatchWriteColor);
    const bool writeZeroPair = kExtended && (flags & kBatchWriteZeroTexCoord);
    const bool makeTangent = kExtended && !kSourceTangent && (flags & kBatchMakeTangent);
    // Zero when there is no channel pointer or no whole word to copy. The block is then skipped
    // and the channel pointer is never advanced.
    const size_t channelCopy = channels ? size_t(channelWords) * 4 : 0;
    for (uint32_t v = 0; v < count; ++v)
    {
        // The order of the writes in this loop is the vertex format: position, normal, colour,
        // channel words, zero pair, tangent. Moving a block moves every field after it.
        __m128 position = _mm_add_ps(TransformBatchDirection(m.position, source), m.position[3]);
        out = StoreBatchFloat3(out, position);
        if constexpr (kSourceNormal)
            out = StoreBatchFloat3(out, TransformBatchDirection(m.normal, source + normalOffset));
        if (makeNormal)
        {
            std::memcpy(out, m.madeUpNormal, 12);
            out += 12;
        }
        if (writeColor)
        {
            std::memcpy(out, &color, 4);
            out += 4;
        }
        if (channelCopy)
        {
            CopyBatchChannelWords(out, channels, channelWords);
            out += channelCopy;
            channels += channelStride;
        }
        if (writeZeroPair)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
        if constexpr (kSourceTangent)
        {
            // One 16-byte store: x, y, z turned, w as the source has it.
            const uint8_t* tangent = source + tangentOffset;
            // The mask takes lanes 0 to 2 from the turned vector and lane 3 from the source, so w
            // passes through bit for bit. The load reads all 16 bytes of the source tangent.
            const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
            const __m128 turned = TransformBatchDirection(m.direction, tangent);
            const __m128 stored = _mm_loadu_ps(reinterpret_cast<const float*>(tangent));
            _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_or_ps(_mm_and_ps(xyz, turned), _mm_andnot_ps(xyz, stored)));
            out += 16;
        }
        if (makeTangent)
        {
            std::memcpy(out, m.madeUpTangent, 16);
            out += 16;
        }
        source += sourceStride;
    }
    return out;
}

using BatchKernel = uint8_t* (*)(uint8_t*, const BatchMatrices&, uint32_t, const uint8_t*, int, int, uint32_t, const uint8_t*, uint32_t,
                                 uint32_t, BatchVertexFlags, uint32_t);

// The named kernels; the two plain shapes without a named kernel run inside the dispatcher.
constexpr BatchKernel TransformVerticesWithNormals = &TransformBatchKernel<true, false, false>;
// The template arguments are, in order, source normal, source tangent and extended.
constexpr BatchKernel TransformVerticesWithTangents = &TransformBatchKernel<false, true, false>;
constexpr BatchKernel TransformVerticesExtendedPlain = &TransformBatchKernel<false, false, true>;
constexpr BatchKernel TransformVerticesExtendedNormals = &TransformBatchKernel<true, false, true>;
constexpr BatchKernel TransformVerticesExtendedTangents = &TransformBatchKernel<false, true, true>;
constexpr BatchKernel TransformVerticesExtendedFull = &TransformBatchKernel<true, true, true>;
} // namespace

uint32_t GetBatchVertexSize(bool sourceHasNormal, bool sourceHasTangent, bool hasChannels, uint32_t channelBytes, BatchVertexFlags flags)
{
    // Any bit of the mask turns on the extended kernels, and each part is then added by its own
    // flag. A source normal and tangent with 12 channel bytes and no flags give 12 + 12 + 12 + 16
    // = 52.
    const bool extended = (flags & kBatchExtendedMask) != 0;
    uint32_t size = 12;
    if (sourceHasNormal || (extended && (flags & kBatchMakeNormal)))
        size += 12;
    if (extended && (flags & kBatchWriteColor))
        size += 4;
    if (hasChannels)
        size += channelBytes / 4 * 4;
    if (extended && (flags & kBatchWriteZeroTexCoord))
        size += 8;
    if (sourceHasTangent || (extended && (flags & kBatchMakeTangent)))
        size += 16;
    return size;
}

void* TransformVerticesForBatch(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, int normalOffset,
                                int tangentOffset, uint32_t sourceStride, const void* channels, uint32_t channelStride,
                                uint32_t channelBytes, BatchVertexFlags flags, uint32_t color)
{
    // Only the matrices the chosen kernel reads are set up: a sprite of four vertices would
    // otherwise spend more on the set-up than on its vertices.
    const bool hasNormal = normalOffset >= 0;
    const bool hasTangent = tangentOffset >= 0;
    const bool extended = (flags & kBatchExtendedMask) != 0;
    const bool needsNormal = hasNormal || (extended && (flags & kBatchMakeNormal));
    BatchMatrices m;
    if (flags & (kBatchMirrorX | kBatchMirrorY))
    {
        // The mirror goes into a copy that is used for positions only. Normals, tangents and the
        // made-up vectors below still come from the unmirrored matrix.
        Matrix4x4f positionMatrix = matrix;
        positionMatrix.Scale(Vector3f((flags & kBatchMirrorX) ? -1.0f : 1.0f, (flags & kBatchMirrorY) ? -1.0f : 1.0f, 1.0f));
        for (int c = 0; c < 4; ++c)
            m.position[c] = _mm_loadu_ps(positionMatrix.m_Data + c * 4);
    }
    else
        for (int c = 0; c < 4; ++c)
            m.position[c] = _mm_loadu_ps(matrix.m_Data + c * 4);
    // Affects the made-up normal and the w of the made-up tangent, never channels read from the
    // source. With an identity matrix and the negate flag, the normal is (0, 0, -1) and the
    // tangent (1, 0, 0, -1).
    const float sign = (flags & kBatchNegateMadeUp) ? -1.0f : 1.0f;
    if (needsNormal || hasTangent)
    {
        const Matrix3x3f direction(matrix);
        for (int c = 0; c < 3; ++c)
            m.direction[c] = LoadBatchColumn3(direction, c);
        if (needsNormal)
        {
            // Tangents keep the plain 3x3 matrix, so the inverse transpose is taken on a copy.
            // Nothing here normalises, so the scale of the matrix stays in the results.
            Matrix3x3f normal = direction;
            if (flags & kBatchInverseTransposeNormals)
                normal.InvertTranspose();
            for (int c = 0; c < 3; ++c)
                m.normal[c] = LoadBatchColumn3(normal, c);
            for (int r = 0; r < 3; ++r)
                m.madeUpNormal[r] = sign * normal.Get(r, 2);
        }
    }
    // Reads the matrix directly, so a made-up tangent alone does not need the 3x3 set-up above. If
    // the source has a tangent, the kernel ignores these values.
    if (extended && (flags & kBatchMakeTangent))
    {
        for (int r = 0; r < 3; ++r)
            m.madeUpTangent[r] = matrix.Get(r, 0);
        m.madeUpTangent[3] = sign;
    }

    BatchKernel kernel;
    if (flags & kBatchExtendedMask)
    {
        // Only the source shape and the extended bit pick the kernel. The individual flags are
        // passed on and tested once per call, ahead of the vertex loop.
        kernel = hasNormal ? (hasTangent ? TransformVerticesExtendedFull : TransformVerticesExtendedNormals)
                           : (hasTangent ? TransformVerticesExtendedTangents : TransformVerticesExtendedPlain);
    }
    else if (hasNormal)
        kernel = hasTangent ? &TransformBatchKernel<true, true, false> : TransformVerticesWithNormals;
    else
        kernel = hasTangent ? TransformVerticesWithTangents : &TransformBatchKernel<false, false, false>;

    // The returned pointer is just past the last byte written, so a further piece can be appended
    // there. With no vertices it is the destination itself.
    return kernel(static_cast<uint8_t*>(destination), m, vertexCount, static_cast<const uint8_t*>(source), normalOffset, tangentOffset,
                  sourceStride, static_cast<const uint8_t*>(channels), channelStride, channelBytes / 4, flags, color);
}
} // namespace morix
