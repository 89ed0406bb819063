#pragma once
// The per-vertex work of mesh particles: one particle's copy of a mesh written vertex by vertex
// through its matrix M (size and system scale folded in), its rotation part N and its pivot
// offset O. The layout follows the renderer's stream list: position, normal when listed,
// colour when listed, then the texture coordinate sets (set 1 as four floats) or, with custom
// streams, the particle's StreamRow, then the tangent when listed. The members are one template
// over (hasNormal, hasColor, hasTangent) and the flavour (plain, or sheet-animated: the sets of
// the sheet's channel mask mapped into the particle's frame, sets 1 to 3 into the next frame);
// the dispatchers pick the member by the three presence flags.
//
// Mesh channels are read through a source address and a stride set up once per mesh; an absent
// channel points at a constant with stride 0 (normals and tangents zero, colour white, a missing
// texture coordinate set j the source of set j - 1, set 0 (0, 0)).
//
// A geometry job's worker thread: reads the mesh and the particle's row, writes only the
// particle's vertex range (and its row's per-vertex fields).

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
inline constexpr int kMeshParticleTexCoordSources = 4;

// One mesh's channels as the writers read them: floats (colour as four bytes).
struct MeshParticleVertexSources
{
    const uint8_t* position = nullptr;
    const uint8_t* normal = nullptr;
    const uint8_t* color = nullptr;
    const uint8_t* texCoords[kMeshParticleTexCoordSources] = {};
    const uint8_t* tangent = nullptr;
    uint32_t positionStride = 0;
    uint32_t normalStride = 0;
    uint32_t colorStride = 0;
    uint32_t texCoordStrides[kMeshParticleTexCoordSources] = {};
    uint32_t tangentStride = 0;
    uint32_t vertexCount = 0;
};

// Where a texture coordinate set of a frame lands: u' = scaleU u + offsetU (v likewise); the
// plain mapping is scale 1, offset 0.
struct MeshParticleSetMapping
{
    float scaleU = 1.0f;
    float offsetU = 0.0f;
    float scaleV = 1.0f;
    float offsetV = 0.0f;
    bool remapped = false;
};

// The sheet as the sheet-animated members read it.
struct MeshParticleSheet
{
    uint32_t tilesX = 1;
    uint32_t channelMask = 0;
    float frameCount = 1.0f;
    float tileWidth = 1.0f;
    float tileHeight = 1.0f;
    // Sprite mode: spriteCount records of eight floats (rectangle first); null in grid mode.
    const float* sprites = nullptr;
    int32_t spriteCount = 0;
};

// One particle's call.
struct MeshParticleVertexInput
{
    const MeshParticleVertexSources* mesh = nullptr;
    ColorRGBA32 color{255, 255, 255, 255};
    Matrix4x4f matrix;
    // Column-major 3x3: the rotation before the sizes.
    float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f pivotOffset{0.0f, 0.0f, 0.0f};
    bool customStreams = false;
    uint32_t texCoordSets = 0;
    // Custom streams: the particle's row, its size, and the byte places in it of TexCoord0 to
    // TexCoord3 and CornerIndex (-1 when not listed).
    uint8_t* row = nullptr;
    uint32_t rowBytes = 0;
    int32_t texCoordPlaces[kMeshParticleTexCoordSources] = {-1, -1, -1, -1};
    int32_t cornerPlace = -1;
    // Sheet-animated members: the particle's frame (0 to below 1) and the sheet.
    float sheetFrame = 0.0f;
    const MeshParticleSheet* sheet = nullptr;
};

// The presence flags of a layout.
struct MeshParticleLayoutFlags
{
    bool hasNormal = false;
    bool hasColor = false;
    bool hasTangent = false;
};

// Write the mesh's vertexCount vertices at out; return the pointer behind the last one.
uint8_t* WriteMeshParticleVertices(const MeshParticleLayoutFlags& flags, const MeshParticleVertexInput& input, uint8_t* out);
uint8_t* WriteMeshParticleVerticesSheetAnimated(const MeshParticleLayoutFlags& flags, const MeshParticleVertexInput& input, uint8_t* out);

// The frame mapping of set j for a particle's frame value (F = trunc(frame x count), + 1 for sets
// 1 to 3; sprites hold F at the last sprite; the grid counts rows from the top and does not wrap).
MeshParticleSetMapping ComputeMeshParticleSetMapping(const MeshParticleSheet& sheet, float frame, int set);
} // namespace morix
