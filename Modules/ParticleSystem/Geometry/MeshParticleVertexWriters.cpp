/*
 * Copies one mesh into a particle's vertex range, transforming positions, normals and tangents,
 * tinting colours and remapping texture coordinates as it goes. A dispatcher turns the layout
 * flags into an index in a table of template instances, so the vertex loop has no run-time test
 * for normal, colour or tangent. The sheet flavour works out its mappings once before the loop.
 * Output goes through one advancing byte pointer, and its final value is returned so that a caller
 * can continue from there. With custom streams the caller's row serves as scratch space that is
 * patched and copied out for each vertex.
 */
#include "Modules/ParticleSystem/Geometry/MeshParticleVertexWriters.h"

#include <algorithm>
#include <cstring>

namespace morix
{
namespace mesh_vertex_writers
{
namespace
{
inline void StoreMeshFloat(uint8_t*& out, float value)
{
    // Going through memcpy lets floats be written at a byte address without relying on its
    // alignment.
    std::memcpy(out, &value, 4);
    out += 4;
}

inline void LoadMeshFloats(const uint8_t* source, float* values, int count) { std::memcpy(values, source, 4 * static_cast<size_t>(count)); }

// (mesh channel + 1) x particle channel >> 8: a white mesh colour leaves the particle's.
inline uint8_t ModulateMeshColor(uint8_t mesh, uint8_t particle)
{
    // The + 1 makes 255 a factor of exactly one: 256 x 200 >> 8 = 200, while 127 gives 128 x 200
    // >> 8 = 100. The largest product, 256 x 255, still shifts down to 255, so the cast loses
    // nothing.
    return static_cast<uint8_t>(((static_cast<uint32_t>(mesh) + 1u) * particle) >> 8);
}

// The order of the writes is the vertex layout, so a member must emit exactly the bytes its flags
// and set count promise. No capacity is checked here; the range at out must already hold
// vertexCount vertices.
template<bool kNormal, bool kColor, bool kTangent, bool kSheet>
uint8_t* WriteMeshMember(const MeshParticleVertexInput& input, uint8_t* out)
{
    const MeshParticleVertexSources& mesh = *input.mesh;
    const Matrix4x4f& m = input.matrix;
    const float* n = input.rotation;
    const Vector3f& o = input.pivotOffset;
    const uint32_t sets = input.texCoordSets;

    // The sets' sources and mappings, once per particle; sets past the four sources read set 3's.
    MeshParticleSetMapping mappings[kMeshParticleTexCoordSources];
    if constexpr (kSheet)
    {
        // Sets outside the mask, or all of them without a sheet, keep the default mapping with
        // remapped false and pass through unchanged.
        if (input.sheet != nullptr)
            for (int j = 0; j < kMeshParticleTexCoordSources; ++j)
                if ((input.sheet->channelMask >> j) & 1u)
                    mappings[j] = ComputeMeshParticleSetMapping(*input.sheet, input.sheetFrame, j);
    }
    const float frameValue = kSheet && input.sheet != nullptr ? input.sheetFrame * input.sheet->frameCount : 0.0f;
    // The fraction is the weight towards the next frame: frame 0.4 of 8 gives a frame value of 3.2
    // and a blend of about 0.2.
    const float blend = frameValue - static_cast<float>(static_cast<int32_t>(frameValue));
    const uint8_t* position = mesh.position;
    const uint8_t* normal = mesh.normal;
    const uint8_t* color = mesh.color;
    const uint8_t* tangent = mesh.tangent;
    const uint8_t* texCoords[kMeshParticleTexCoordSources];
    for (int j = 0; j < kMeshParticleTexCoordSources; ++j)
        texCoords[j] = mesh.texCoords[j];

    for (uint32_t k = 0; k < mesh.vertexCount; ++k)
    {
        float p[3];
        LoadMeshFloats(position, p, 3);
        position += mesh.positionStride;
        // The pivot is added before the matrix, so it turns and scales with the particle.
        const float x = p[0] + o.x;
        const float y = p[1] + o.y;
        const float z = p[2] + o.z;
        StoreMeshFloat(out, m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3));
        StoreMeshFloat(out, m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3));
        StoreMeshFloat(out, m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3));
        if constexpr (kNormal)
        {
            float v[3];
            LoadMeshFloats(normal, v, 3);
            normal += mesh.normalStride;
            // Indices 0, 3, 6 are the first row of the column-major rotation. Using it instead of
            // the matrix keeps particle size and translation out of the normal.
            StoreMeshFloat(out, n[0] * v[0] + n[3] * v[1] + n[6] * v[2]);
            StoreMeshFloat(out, n[1] * v[0] + n[4] * v[1] + n[7] * v[2]);
            StoreMeshFloat(out, n[2] * v[0] + n[5] * v[1] + n[8] * v[2]);
        }
        if constexpr (kColor)
        {
            out[0] = ModulateMeshColor(color[0], input.color.r);
            out[1] = ModulateMeshColor(color[1], input.color.g);
            out[2] = ModulateMeshColor(color[2], input.color.b);
            out[3] = ModulateMeshColor(color[3], input.color.a);
            out += 4;
            color += mesh.colorStride;
        }
        for (uint32_t j = 0; j < sets; ++j)
        {
            const uint32_t source = std::min<uint32_t>(j, kMeshParticleTexCoordSources - 1);
            float uv[2];
            LoadMeshFloats(texCoords[source], uv, 2);
            bool remapped = false;
            if constexpr (kSheet)
            {
                const MeshParticleSetMapping& mapping = mappings[source];
                // Sets from the fifth on borrow the last source's coordinates but never its
                // mapping.
                if (mapping.remapped && j < kMeshParticleTexCoordSources)
                {
                    uv[0] = mapping.scaleU * uv[0] + mapping.offsetU;
                    uv[1] = mapping.offsetV + uv[1] * mapping.scaleV;
                    remapped = true;
                }
            }
            if (input.customStreams)
            {
                // Only the four coordinate codes have places in the row.
                if (j < kMeshParticleTexCoordSources && input.texCoordPlaces[j] >= 0)
                    std::memcpy(input.row + input.texCoordPlaces[j], uv, 8);
                // Skips the direct writes below, including the two extra floats of set 1; the
                // coordinates leave with the row instead.
                continue;
            }
            StoreMeshFloat(out, uv[0]);
            StoreMeshFloat(out, uv[1]);
            if (j == 1)
            {
                StoreMeshFloat(out, remapped ? blend : 0.0f);
                StoreMeshFloat(out, remapped ? frameValue : 0.0f);
            }
        }
        // Sources advance after the vertex, each by its own stride (a shared source once).
        for (int j = 0; j < kMeshParticleTexCoordSources; ++j)
            texCoords[j] += mesh.texCoordStrides[j];
        if (input.customStreams)
        {
            if (input.cornerPlace >= 0)
            {
                const float corner = static_cast<float>(k);
                std::memcpy(input.row + input.cornerPlace, &corner, 4);
            }
            // The row is copied only after its coordinates and corner index are patched; its other
            // bytes repeat for every vertex as the caller filled them.
            std::memcpy(out, input.row, input.rowBytes);
            out += input.rowBytes;
        }
        if constexpr (kTangent)
        {
            float t[4];
            LoadMeshFloats(tangent, t, 4);
            tangent += mesh.tangentStride;
            StoreMeshFloat(out, n[0] * t[0] + n[3] * t[1] + n[6] * t[2]);
            StoreMeshFloat(out, n[1] * t[0] + n[4] * t[1] + n[7] * t[2]);
            StoreMeshFloat(out, n[2] * t[0] + n[5] * t[1] + n[8] * t[2]);
            // The fourth component is not part of the direction, so it is copied unrotated.
            StoreMeshFloat(out, t[3]);
        }
    }
    return out;
}

using MeshMemberFunction = uint8_t* (*)(const MeshParticleVertexInput&, uint8_t*);

// The order must match the bits of MeshMemberIndex: normal and tangent without colour give 1 | 4 =
// 5, the sixth entry.
template<bool kSheet>
constexpr MeshMemberFunction kMeshMembers[8] = {
    &WriteMeshMember<false, false, false, kSheet>, &WriteMeshMember<true, false, false, kSheet>,
    &WriteMeshMember<false, true, false, kSheet>,  &WriteMeshMember<true, true, false, kSheet>,
    &WriteMeshMember<false, false, true, kSheet>,  &WriteMeshMember<true, false, true, kSheet>,
    &WriteMeshMember<false, true, true, kSheet>,   &WriteMeshMember<true, true, true, kSheet>,
};

int MeshMemberIndex(const MeshParticleLayoutFlags& flags)
{
    return (flags.hasNormal ? 1 : 0) | (flags.hasColor ? 2 : 0) | (flags.hasTangent ? 4 : 0);
}
} // namespace
} // namespace mesh_vertex_writers

using namespace mesh_vertex_writers;

MeshParticleSetMapping ComputeMeshParticleSetMapping(const MeshParticleSheet& sheet, float frame, int set)
{
    MeshParticleSetMapping mapping;
    mapping.remapped = true;
    const float f = frame * sheet.frameCount;
    // Sets after the first take the following tile, which gives a shader both frames to blend.
    int64_t tile = static_cast<int64_t>(f) + (set != 0 ? 1 : 0);
    if (sheet.sprites != nullptr && sheet.spriteCount > 0)
    {
        const int64_t last = std::max<int64_t>(static_cast<int64_t>(sheet.frameCount) - 1, 0);
        // The tile is held by both the frame count and the sprite count, so the read stays inside
        // the records: 8 frames but 3 sprites stop at index 2.
        tile = std::clamp<int64_t>(tile, 0, std::min<int64_t>(last, sheet.spriteCount - 1));
        const float* rect = sheet.sprites + tile * 8;
        mapping.scaleU = rect[2] - rect[0];
        mapping.offsetU = rect[0];
        mapping.scaleV = rect[3] - rect[1];
        mapping.offsetV = rect[1];
        return mapping;
    }
    // At least one column, so that the remainder and division below never divide by zero.
    const int64_t columns = std::max<uint32_t>(sheet.tilesX, 1);
    const int64_t column = tile % columns;
    const int64_t row = tile / columns;
    const float a = sheet.tileWidth;
    const float b = sheet.tileHeight;
    mapping.scaleU = a;
    mapping.offsetU = static_cast<float>(column) * a;
    mapping.scaleV = b;
    // V grows upwards while rows count downwards. With 4 x 2 tiles of 0.25 x 0.5, tile 3 gets
    // offsets (0.75, 0.5) and tile 4 gets (0, 0). Tile 8, the one after the last, gets V offset
    // -0.5, outside the 0 to 1 range.
    mapping.offsetV = (1.0f - b) - static_cast<float>(row) * b;
    return mapping;
}

uint8_t* WriteMeshParticleVertices(const MeshParticleLayoutFlags& flags, const MeshParticleVertexInput& input, uint8_t* out)
{
    return kMeshMembers<false>[MeshMemberIndex(flags)](input, out);
}

// With a null sheet these members write the same values as the plain ones.
uint8_t* WriteMeshParticleVerticesSheetAnimated(const MeshParticleLayoutFlags& flags, const MeshParticleVertexInput& input, uint8_t* out)
{
    return kMeshMembers<true>[MeshMemberIndex(flags)](input, out);
}
} // namespace morix
