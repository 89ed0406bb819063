/*
 * Writes one copy of a mesh for each particle into a caller's vertex and index buffers and reports
 * how much was written. GenerateMeshCopies drives it: it checks the input, fills one row of custom
 * stream data per particle, has MeshSources resolve each mesh's channels, then walks the particles
 * in draw order. For each one it builds a matrix from alignment, rotation, size and position,
 * hands it to the vertex writers and appends the mesh's indices shifted by the vertices written so
 * far. The running vertex and index counts tie the steps together, so a copy's indices must be
 * written before the vertex count moves on. The two public generators differ only in whether the
 * mesh is picked from the particle's seed or is the list's first.
 */
#include "Modules/ParticleSystem/Geometry/MeshParticleGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsFormats/Vertex/FloatChannelReader.h"
#include "Modules/ParticleSystem/Geometry/MeshParticleVertexWriters.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Geometry/ParticleVertexStreams.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace mesh_particle_geometry
{
namespace
{
// Goes into the random draw of PickMeshParticleEntry, so another value would change which mesh a
// given seed gets.
constexpr uint32_t kMeshPickOffset = 1135456673u;
// Row memory whose bytes plus the alignment slack stay below this lives on the stack.
constexpr size_t kStackRowLimit = 2000;

alignas(16) constexpr float kMeshZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
alignas(4) constexpr uint8_t kMeshWhite[4] = {255, 255, 255, 255};

// A NaN channel (a damaged mesh's float colour) gives 0: std::clamp would hand it on to a
// conversion that has no value for it.
inline uint8_t MeshColorByte(float value)
{
    // The comparison is false for NaN, which is what sends it to the 0 branch; std::min alone
    // would not guarantee that.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and
    // 1.0 gives 255.5, which still truncates to 255.
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// One mesh's channels read as the writers want them: in place when stored so, else converted
// once through the vertex-format reader (a channel of fewer components reads the rest as 0).
struct MeshSources
{
    // The readers are members because the pointers in sources may refer to data they converted and
    // hold; they have to outlive the vertex writing.
    std::optional<FloatChannelReader> position;
    std::optional<FloatChannelReader> normal;
    std::optional<FloatChannelReader> tangent;
    std::optional<FloatChannelReader> texCoords[kMeshParticleTexCoordSources];
    // Backs sources.color when the mesh's colours had to be converted to bytes. Resizing it after
    // Build would leave that pointer dangling.
    dynamic_array<uint8_t> colors{kMemTempJobAlloc};
    MeshParticleVertexSources sources;

    // Points each source at a default first and replaces it only when the mesh has a usable
    // channel, so an early return or a failed bind still leaves something readable. Strides are
    // not set for the defaults, which therefore rely on the initial values in
    // MeshParticleVertexSources.
    void Build(const MeshParticleEntry& entry, const MeshParticleLayoutFlags& flags, uint32_t sets)
    {
        MeshParticleVertexSources& s = sources;
        s.vertexCount = entry.vertexCount;
        s.position = reinterpret_cast<const uint8_t*>(kMeshZeros);
        s.normal = reinterpret_cast<const uint8_t*>(kMeshZeros);
        s.tangent = reinterpret_cast<const uint8_t*>(kMeshZeros);
        s.color = kMeshWhite;
        for (const uint8_t*& source : s.texCoords)
            source = reinterpret_cast<const uint8_t*>(kMeshZeros);
        const VertexData* data = entry.sharedData != nullptr ? &entry.sharedData->vertexData : nullptr;
        // A mesh whose vertices are not all there writes every copy collapsed at the origin.
        if (data == nullptr || data->GetDataPtr() == nullptr || data->GetVertexCount() < entry.vertexCount)
            return;
        // Binds one channel. Base and stride change only on success; on failure the default set
        // above stays in force, and the return value lets the texture coordinate loop choose its
        // own fallback.
        const auto bind = [&](std::optional<FloatChannelReader>& reader, int channel, uint8_t components, const uint8_t*& base,
                              uint32_t& stride) {
            if (!data->HasChannel(channel))
                return false;
            reader.emplace(*data, channel, components);
            // A channel with fewer elements than the entry's vertex count would be read past its
            // end by the writers, so it counts as missing.
            if (reader->GetCount() < entry.vertexCount)
                return false;
            base = reader->GetBase();
            stride = reader->GetStride();
            return true;
        };
        // The result is ignored: without positions the copy reads zeros.
        bind(position, kShaderChannelVertex, 3, s.position, s.positionStride);
        // Normals and tangents are bound only when the vertex layout carries them, which spares a
        // conversion nobody would read.
        if (flags.hasNormal)
            bind(normal, kShaderChannelNormal, 3, s.normal, s.normalStride);
        if (flags.hasTangent)
            bind(tangent, kShaderChannelTangent, 4, s.tangent, s.tangentStride);
        // More sets may be requested than there are source slots; the surplus is not bound here.
        const uint32_t wanted = std::min<uint32_t>(sets, kMeshParticleTexCoordSources);
        for (uint32_t j = 0; j < wanted; ++j)
        {
            // Working upwards lets the fallback chain: with three sets wanted and only set 0 in
            // the mesh, set 1 copies set 0 and set 2 then copies set 1, so both read set 0. If set
            // 0 itself is missing it keeps the zeros.
            if (bind(texCoords[j], kShaderChannelTexCoord0 + static_cast<int>(j), 2, s.texCoords[j], s.texCoordStrides[j]))
                continue;
            // A missing set reads the set before it.
            if (j > 0)
            {
                s.texCoords[j] = s.texCoords[j - 1];
                s.texCoordStrides[j] = s.texCoordStrides[j - 1];
            }
        }
        if (flags.hasColor && data->HasChannel(kShaderChannelColor))
        {
            const ChannelInfo& channel = data->GetChannel(kShaderChannelColor);
            // Colours already stored as four bytes are read in place; other formats go through the
            // float reader and end up as four bytes per vertex.
            if ((channel.format == kVertexFormatColor || channel.format == kVertexFormatUNorm8) && channel.dimension == 4)
            {
                s.color = data->GetChannelDataPtr(kShaderChannelColor);
                s.colorStride = data->GetChannelStride(kShaderChannelColor);
            }
            else
            {
                // A local reader is enough here, since the values are copied into colors before it
                // goes out of scope. If it is too short, the white default stays.
                FloatChannelReader reader(*data, kShaderChannelColor, 4);
                if (reader.GetCount() >= entry.vertexCount)
                {
                    // Leaving the memory uninitialised is fine because the loop below writes all
                    // four bytes of each vertex.
                    colors.resize_uninitialized(4 * static_cast<size_t>(entry.vertexCount));
                    for (uint32_t k = 0; k < entry.vertexCount; ++k)
                    {
                        const Vector4f c = reader.Get<Vector4f>(k);
                        // Components the channel lacks are absent: white.
                        const float values[4] = {c.x, channel.dimension > 1 ? c.y : 1.0f, channel.dimension > 2 ? c.z : 1.0f,
                                                 channel.dimension > 3 ? c.w : 1.0f};
                        for (int i = 0; i < 4; ++i)
                            colors[4 * k + i] = MeshColorByte(values[i]);
                    }
                    s.color = colors.data();
                    s.colorStride = 4;
                }
            }
        }
    }
};

struct MeshRotation3
{
    // Column-major.
    float m[9];
};

MeshRotation3 MeshQuaternionRotation(const Quaternionf& q)
{
    // Copies the matrix into the flat layout m[column * 3 + row], which ComposeMeshParticleMatrix
    // indexes directly.
    const Matrix3x3f r = QuaternionToMatrix3x3(q);
    MeshRotation3 out;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            out.m[c * 3 + row] = r.Get(row, c);
    return out;
}

void SetMeshColumns(Matrix4x4f& a, const Vector3f& r, const Vector3f& u, const Vector3f& d)
{
    // Starting from identity also clears the translation and the last row, so nothing of the
    // matrix passed in survives.
    a.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        a(i, 0) = r[i];
        a(i, 1) = u[i];
        a(i, 2) = d[i];
    }
}

// D, R = cross(up, D), U = cross(D, R), each normalised with the fixed fallbacks.
void MeshDirectionBasis(const Vector3f& direction, const Vector3f& up, Matrix4x4f& a)
{
    // The fallbacks cover a zero direction (D becomes +Z) and a direction parallel to up, where
    // the cross product vanishes (R becomes +X). For up (0, 1, 0), direction (0, 0, 1) gives R (1,
    // 0, 0) and U (0, 1, 0); direction (0, 1, 0) gives R (1, 0, 0) by fallback and U (0, 0, -1).
    const Vector3f d = NormalizeSafe(direction, Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f r = NormalizeSafe(Cross(up, d), Vector3f(1.0f, 0.0f, 0.0f));
    SetMeshColumns(a, r, Cross(d, r), d);
}

// Index is the output width, while entry.indexSize selects the source width, so the two may
// differ. The caller must have room for entry.indexCount elements at out.
template<class Index>
void WriteMeshIndices(Index* out, const MeshParticleEntry& entry, uint32_t base)
{
    const uint32_t c = entry.indexCount;
    uint32_t t = 0;
    if (entry.indexSize == 4)
    {
        const uint32_t* source = static_cast<const uint32_t*>(entry.indices);
        // Written as t + 2 < c because c - 2 would wrap for counts below 2. With c = 7 the loop
        // copies indices 0 to 5 and the tail loop below writes base to index 6.
        for (; t + 2 < c; t += 3)
            for (uint32_t k = 0; k < 3; ++k)
                out[t + k] = static_cast<Index>(source[t + k] + base);
    }
    else
    {
        const uint16_t* source = static_cast<const uint16_t*>(entry.indices);
        for (; t + 2 < c; t += 3)
            for (uint32_t k = 0; k < 3; ++k)
                out[t + k] = static_cast<Index>(source[t + k] + base);
    }
    // The indices of an incomplete last triangle are reserved too: they name the copy's first
    // vertex rather than whatever the buffer held.
    for (; t < c; ++t)
        out[t] = static_cast<Index>(base);
}

// The custom streams' rows, one a particle, filled for all particles at once: on the stack
// when they fit, else on the heap (heapRows, freed by the caller). False when the heap fails.
bool FillMeshStreamRows(const ParticleParameterSnapshot& parameters, const ParticleRenderSnapshot& render,
                        const ParticleRenderScratch& scratch, const ParticleStore& store, bool rotation3D, size_t slots, uint8_t* stackRows,
                        uint8_t*& rows, uint8_t*& heapRows, uint32_t& rowBytes, ParticleStreamDestinations& destinations)
{
    // The row size follows from the active streams; the caller also uses it to step from one
    // particle's row to the next.
    rowBytes = ComputeParticleStreamRowBytes(parameters.activeVertexStreams);
    const size_t rowMemory = static_cast<size_t>(rowBytes) * slots;
    // The test admits up to 1984 bytes. With 48-byte rows, 40 slots take 1920 bytes and stay on
    // the stack, while 44 slots take 2112 and go to the heap.
    if (rowMemory + 15 < kStackRowLimit)
        rows = stackRows;
    else
    {
        heapRows = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, rowMemory, 16));
        if (heapRows == nullptr)
            return false;
        rows = heapRows;
    }
    // The memory starts out uninitialised in both cases, so bytes the fill does not write, padding
    // slots included, read as zero.
    std::memset(rows, 0, rowMemory);
    // A frame count that is infinite or NaN is replaced by 1 before it reaches the stream fill.
    const float frameCount = std::isfinite(render.frameCount) ? render.frameCount : 1.0f;
    const float* values = scratch.animationValues;
    FillParticleVertexStreams(parameters.activeVertexStreams, rows, rowBytes, rotation3D, &frameCount, store, &values, destinations);
    return true;
}

// The mesh streams the active vertex streams name.
MeshParticleLayoutFlags MeshLayoutFlags(const ParticleParameterSnapshot& parameters)
{
    MeshParticleLayoutFlags flags;
    // The list ends at its end marker or, when completely full, at the array's size; both tests
    // are needed to stay inside it. Flags are or-ed in, so order and duplicates do not matter.
    for (int i = 0; i < kParticleStreamListBytes && parameters.activeVertexStreams[i] != kParticleStreamListEnd; ++i)
    {
        const uint8_t code = parameters.activeVertexStreams[i];
        flags.hasNormal |= code == kParticleStreamNormal;
        flags.hasColor |= code == kParticleStreamColor;
        flags.hasTangent |= code == kParticleStreamTangent;
    }
    return flags;
}

// The sheet of the animated members.
MeshParticleSheet AnimatedMeshSheet(const ParticleRenderSnapshot& render, const ParticleTextureSheetView& view)
{
    MeshParticleSheet sheet;
    // At least one column, so that a sheet reporting none cannot hand the writers a zero tile
    // count.
    sheet.tilesX = std::max<uint32_t>(render.GetSheetColumns(), 1);
    sheet.channelMask = render.GetSheetChannels();
    sheet.frameCount = render.frameCount;
    sheet.tileWidth = render.tileWidth;
    sheet.tileHeight = render.tileHeight;
    // Sprites are passed on only when the view uses them and really has some; otherwise the sheet
    // carries just the grid values above.
    if (view.UsesSprites() && view.sprites != nullptr && view.spriteCount > 0)
    {
        sheet.sprites = view.sprites;
        sheet.spriteCount = view.spriteCount;
    }
    return sheet;
}

// The fixed alignment: the camera's axes with the view direction turned, the system's rotation
// for local alignment, none for world (facing and velocity replace it per particle).
Matrix4x4f FixedMeshAlignment(const ParticleRenderSnapshot& render, int32_t alignment)
{
    // Computed once per call. For facing and velocity it stays identity, as GenerateMeshCopies
    // overwrites it for each particle.
    Matrix4x4f fixed;
    fixed.SetIdentity();
    if (alignment == kParticleAlignLocal)
        fixed = render.localAlignment;
    else if (alignment != kParticleAlignWorld && alignment != kParticleAlignFacing && alignment != kParticleAlignVelocity)
    {
        fixed = render.cameraToWorld;
        for (int i = 0; i < 3; ++i)
            fixed(i, 2) = -fixed(i, 2);
    }
    // Only the axes belong to the alignment; each particle's position is set later, when its
    // matrix is composed.
    fixed.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    return fixed;
}

// The rotation columns of the store, read once for all particles.
struct MeshRotationColumns
{
    // Some columns may be absent from the store, so the pointers can be null. The X and Y angles
    // may be read only when rotation3D holds; the Z angle is read in both rotation modes.
    explicit MeshRotationColumns(const ParticleStore& store)
        : rx(store.Floats(kParticleRotationX))
        , ry(store.Floats(kParticleRotationY))
        , rz(store.Floats(kParticleRotationZ))
        , ax(store.Floats(kParticleRotationAxisX))
        , ay(store.Floats(kParticleRotationAxisY))
        , az(store.Floats(kParticleRotationAxisZ))
        , axes(ax != nullptr && ay != nullptr && az != nullptr)
    {
    }
    const float* rx;
    const float* ry;
    const float* rz;
    const float* ax;
    const float* ay;
    const float* az;
    // Has to stay declared after ax, ay and az: members are initialised in declaration order and
    // this one is computed from them.
    bool axes;
};

// A particle's rotation: its three angles (y, then x, then z), or its angle about its axis.
inline Quaternionf MeshParticleRotation(const MeshRotationColumns& columns, size_t p, bool rotation3D, bool negateAngles)
{
    if (rotation3D)
    {
        // Negation applies to the three-angle form alone. The angles are in radians and halved, as
        // a quaternion needs: a Z angle of pi gives qz = (0, 0, 1, 0), a half turn.
        const float sign = negateAngles ? -1.0f : 1.0f;
        const float x = sign * columns.rx[p] * 0.5f;
        const float y = sign * columns.ry[p] * 0.5f;
        const float z = sign * columns.rz[p] * 0.5f;
        const Quaternionf qx(std::sin(x), 0.0f, 0.0f, std::cos(x));
        const Quaternionf qy(0.0f, std::sin(y), 0.0f, std::cos(y));
        const Quaternionf qz(0.0f, 0.0f, std::sin(z), std::cos(z));
        // Quaternion products do not commute, so changing this order would change the pose of a
        // particle that turns about more than one axis.
        return qy * qx * qz;
    }
    // Without axis columns, or with an axis of zero length, the particle turns about +Y.
    const Vector3f axis = NormalizeSafe(columns.axes ? Vector3f(columns.ax[p], columns.ay[p], columns.az[p]) : Vector3f(0.0f, 1.0f, 0.0f),
                                        Vector3f(0.0f, 1.0f, 0.0f));
    const float half = columns.rz[p] * 0.5f;
    const float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// The per-copy custom streams of a particle's row: its velocity turned by the copy's rotation,
// that velocity's speed, and its centre. A place below 0 is a stream the row lacks.
inline void WriteMeshParticleRowStreams(uint8_t* row, const float* nr, const Vector3f& v, const Vector3f& position, int32_t velocityPlace,
                                        int32_t speedPlace, int32_t centerPlace)
{
    // nr is column-major, so nr[0], nr[3] and nr[6] form the first row. For a quarter turn about
    // Z, velocity (2, 0, 0) becomes (0, 2, 0) and the speed is 2. It must be the rotation without
    // size or scale, or the speed would be stretched too.
    const Vector3f turned(nr[0] * v.x + nr[3] * v.y + nr[6] * v.z, nr[1] * v.x + nr[4] * v.y + nr[7] * v.z,
                          nr[2] * v.x + nr[5] * v.y + nr[8] * v.z);
    if (velocityPlace >= 0)
        std::memcpy(row + velocityPlace, &turned, 12);
    if (speedPlace >= 0)
    {
        const float speed = Magnitude(turned);
        std::memcpy(row + speedPlace, &speed, 4);
    }
    if (centerPlace >= 0)
        std::memcpy(row + centerPlace, &position, 12);
}

// The copy's matrix: the alignment turned by the rotation, at the position; its rotation part
// (for normals and streams) kept before the size and the system's scale are applied.
inline void ComposeMeshParticleMatrix(const Matrix4x4f& a, const MeshRotation3& r, const Vector3f& position, const Vector3f& size,
                                      const Vector3f& scale, MeshParticleVertexInput& vertexInput)
{
    // The 3x3 part is a * r, so the particle's own rotation acts first and the alignment second.
    Matrix4x4f& m = vertexInput.matrix;
    m.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            m(row, c) = a(row, 0) * r.m[c * 3] + a(row, 1) * r.m[c * 3 + 1] + a(row, 2) * r.m[c * 3 + 2];
    m.SetPosition(position);
    // Must run before the scaling below: normals and velocities are turned by this copy, and a
    // zero size would otherwise wipe them out.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            vertexInput.rotation[c * 3 + row] = m(row, c);
    // Scales whole columns, meaning the mesh's own axes before rotation. Size 2 with system scale
    // 0.5 leaves a column at its former length. The translation is untouched, since the position
    // has already been through the system's matrix.
    for (int row = 0; row < 3; ++row)
    {
        m(row, 0) = m(row, 0) * size.x * scale.x;
        m(row, 1) = m(row, 1) * size.y * scale.y;
        m(row, 2) = m(row, 2) * size.z * scale.z;
    }
}

// A copy's indices from index `at` on, shifted to its first vertex `base`; how many it wrote.
inline uint64_t WriteCopyIndices(const MeshParticleGeometryInput& input, const MeshParticleEntry& entry, uint64_t at, uint64_t base,
                                 bool wide)
{
    // A copy without indices still keeps its vertices but adds nothing to the index count, so the
    // reserved part is left for FillLeftoverMeshIndices.
    if (entry.indices == nullptr || input.indices == nullptr)
        return 0;
    // `at` counts indices, not bytes, so the cast to the element type has to come before the
    // addition.
    if (wide)
        WriteMeshIndices(static_cast<uint32_t*>(input.indices) + at, entry, static_cast<uint32_t>(base));
    else
        WriteMeshIndices(static_cast<uint16_t*>(input.indices) + at, entry, static_cast<uint32_t>(base));
    return entry.indexCount;
}

// Reserved indices the copies left over (a draw order that picks other meshes than the
// reservation's count): degenerate triangles on vertex 0.
void FillLeftoverMeshIndices(const MeshParticleGeometryInput& input, uint64_t indices, bool wide)
{
    // Also covers copies the main loop skipped or stopped short of. With room for 300 indices and
    // 240 written, entries 240 to 299 become 0, which is 20 triangles without area instead of
    // stale buffer content.
    if (input.indices == nullptr || indices >= input.indexCapacity)
        return;
    if (wide)
        std::fill(static_cast<uint32_t*>(input.indices) + indices, static_cast<uint32_t*>(input.indices) + input.indexCapacity, 0u);
    else
        std::fill(static_cast<uint16_t*>(input.indices) + indices, static_cast<uint16_t*>(input.indices) + input.indexCapacity,
                  uint16_t(0));
}

// Shared body of both generators. On unusable input, or when row memory cannot be had, it returns
// the default result and writes nothing.
MeshParticleGeometryResult GenerateMeshCopies(const MeshParticleGeometryInput& input, bool random)
{
    MeshParticleGeometryResult result;
    if (input.meshes == nullptr || input.render == nullptr || input.parameters == nullptr || input.store == nullptr ||
        input.scratch == nullptr || input.vertices == nullptr)
        return result;
    const MeshParticleList& list = *input.meshes;
    const ParticleStore& store = *input.store;
    const ParticleRenderSnapshot& render = *input.render;
    const ParticleParameterSnapshot& parameters = *input.parameters;
    const ParticleRenderScratch& scratch = *input.scratch;
    const size_t n = store.GetCount();
    // At most four meshes are used, matching the sources array below; further list entries are
    // ignored.
    const uint32_t meshCount = std::min<uint32_t>(list.count, 4);
    if (n == 0 || meshCount == 0 || scratch.colors == nullptr)
        return result;
    const bool wide = list.indexFormat == ParticleIndexFormat::k32Bit;

    const MeshParticleLayoutFlags flags = MeshLayoutFlags(parameters);

    // Custom streams: one row per particle, filled for all particles at once.
    const bool custom = parameters.useCustomVertexStreams;
    // The flag alone is not enough: MeshParticleRotation reads the X and Y angles whenever this is
    // true, so both arrays must exist.
    const bool rotation3D = store.has3DRotation && store.HasArray(kParticleRotationX) && store.HasArray(kParticleRotationY);
    // Rounds up to a multiple of four, so 5 particles get 8 rows.
    const size_t slots = (n + 3) & ~size_t(3);
    uint32_t rowBytes = 0;
    alignas(16) uint8_t stackRows[kStackRowLimit];
    uint8_t* heapRows = nullptr;
    uint8_t* rows = nullptr;
    ParticleStreamDestinations destinations;
    if (custom &&
        !FillMeshStreamRows(parameters, render, scratch, store, rotation3D, slots, stackRows, rows, heapRows, rowBytes, destinations))
        return result;
    // Turns a stream's destination in the first row into a byte offset that holds for each
    // particle's row, or -1 when the stream is not active. Meaningful only once the rows are
    // filled, hence the custom checks around its uses.
    const auto place = [&](uint8_t code) {
        return destinations.entries[code] != nullptr ? static_cast<int32_t>(destinations.entries[code] - rows) : -1;
    };
    const int32_t velocityPlace = custom ? place(kParticleStreamVelocity) : -1;
    const int32_t speedPlace = custom ? place(kParticleStreamSpeed) : -1;
    const int32_t centerPlace = custom ? place(kParticleStreamCenter) : -1;

    // Lives until the end of the function, because each particle's vertex input points into it.
    MeshSources sources[4];
    for (uint32_t k = 0; k < meshCount; ++k)
        sources[k].Build(list.entries[k], flags, parameters.texCoordStreamCount);

    const bool animated = render.IsSheetAnimated() && scratch.animationValues != nullptr;
    const MeshParticleSheet sheet = animated ? AnimatedMeshSheet(render, input.sheet) : MeshParticleSheet();
    const int32_t alignment = parameters.renderAlignment;
    const Matrix4x4f fixed = FixedMeshAlignment(render, alignment);
    const Vector3f cameraUp = render.cameraToWorld.GetAxisY();
    const Vector3f cameraPosition = render.cameraToWorld.GetPosition();
    const Matrix4x4f& system = render.particleToWorld;
    const bool negateAngles = input.alignToDirection;

    const float* px = store.Floats(kParticlePositionX);
    const float* py = store.Floats(kParticlePositionY);
    const float* pz = store.Floats(kParticlePositionZ);
    const float* vx = store.Floats(kParticleVelocityX);
    const float* vy = store.Floats(kParticleVelocityY);
    const float* vz = store.Floats(kParticleVelocityZ);
    const float* mx = store.Floats(kParticleModuleVelocityX);
    const float* my = store.Floats(kParticleModuleVelocityY);
    const float* mz = store.Floats(kParticleModuleVelocityZ);
    const float* speedModifier = store.hasSpeedModifier ? store.Floats(kParticleSpeedModifier) : nullptr;
    // The current size is preferred over the start size when the store keeps one. Without per-axis
    // sizes the Y and Z pointers stay null and the X size is used for all three axes.
    const bool current = store.hasSizeScale && store.HasArray(kParticleSizeScaleX);
    const bool perAxis = store.has3DSize;
    const float* sizeX = store.Floats(current ? kParticleSizeScaleX : kParticleStartSizeX);
    const float* sizeY = perAxis ? store.Floats(current ? kParticleSizeScaleY : kParticleStartSizeY) : nullptr;
    const float* sizeZ = perAxis ? store.Floats(current ? kParticleSizeScaleZ : kParticleStartSizeZ) : nullptr;
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    const MeshRotationColumns rotations(store);
    // A sort order is trusted only when it covers all n particles; a shorter one would be read
    // past its end, so store order is used instead.
    const ParticleSortEntry* sort = scratch.sortEntries != nullptr && scratch.sortedCount >= n ? scratch.sortEntries : nullptr;

    // Bound on the total vertex count, tested with >= below: with 16-bit indices a call writes at
    // most 65534 vertices.
    const uint64_t limit = input.has32BitIndexBuffers ? 4294967295u : 65535u;
    // The writers' vertex must be the reserved one; a layout that disagrees writes no copies.
    const uint32_t sets = parameters.texCoordStreamCount;
    // Example without custom streams: normal, colour and one set give 12 + 12 + 4 + 8 = 36 bytes;
    // two sets give 12 + 12 + 4 + 16 + 8 = 52. With custom streams the row takes the place of the
    // texture coordinate part.
    const uint32_t vertexBytes = 12 + (flags.hasNormal ? 12 : 0) + (flags.hasColor ? 4 : 0) +
                                 (custom ? rowBytes : 8 * sets + (sets >= 2 ? 8 : 0)) + (flags.hasTangent ? 16 : 0);
    // A capacity of 0 makes the space check in the loop reject the first copy that has vertices,
    // so a mismatched stride never gets as far as writing them.
    uint64_t vertexCapacity = parameters.vertexStride == vertexBytes ? input.vertexCapacity : 0;
    uint8_t* out = input.vertices;
    // Vertices written so far, which is also the first vertex of the next copy. Kept in 64 bits so
    // the sums in the space check cannot wrap.
    uint64_t b = 0;
    uint64_t indices = 0;
    size_t i = 0;
    for (; i < n; ++i)
    {
        // i is the place in draw order and p the particle's index in the store; particle data is
        // read through p. An entry naming a particle beyond the store's count is skipped.
        const size_t p = sort != nullptr ? sort[i].index : i;
        if (p >= n)
            continue;
        // The pick depends only on seed and mesh count, so a particle keeps its mesh whatever its
        // place in the draw order.
        const uint32_t pick = random ? PickMeshParticleEntry(seeds[p], meshCount) : 0;
        const MeshParticleEntry& entry = list.entries[pick];
        const MeshParticleVertexSources& mesh = sources[pick].sources;
        // Checked before anything is written, so a copy is complete or absent. It ends the loop
        // rather than skipping: particles later in the order are dropped even if a smaller mesh
        // would still fit. With 1000-vertex copies and a limit of 65535, 65 copies fit and the
        // 66th stops.
        if (b + mesh.vertexCount >= limit || b + mesh.vertexCount > vertexCapacity || indices + entry.indexCount > input.indexCapacity)
            break;

        const Vector3f position = system.MultiplyPoint3(Vector3f(px[p], py[p], pz[p]));
        Vector3f size(sizeX[p], perAxis ? sizeY[p] : sizeX[p], perAxis ? sizeZ[p] : sizeX[p]);
        // An expired particle collapses to a point but still takes up its vertices and indices.
        if (ages[p] >= 100.0f)
            size = Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f& pivot = parameters.pivot;

        Matrix4x4f a = fixed;
        // Facing uses the direction from the camera to the particle with the camera's up; velocity
        // uses the summed velocity turned into world space with a fixed +Y up.
        if (alignment == kParticleAlignFacing)
            MeshDirectionBasis(position - cameraPosition, cameraUp, a);
        else if (alignment == kParticleAlignVelocity)
            MeshDirectionBasis(system.MultiplyVector3(Vector3f(vx[p] + mx[p], vy[p] + my[p], vz[p] + mz[p])), Vector3f(0.0f, 1.0f, 0.0f),
                               a);

        const MeshRotation3 r = MeshQuaternionRotation(MeshParticleRotation(rotations, p, rotation3D, negateAngles));

        MeshParticleVertexInput vertexInput;
        vertexInput.mesh = &mesh;
        vertexInput.color = scratch.colors[p];
        ComposeMeshParticleMatrix(a, r, position, size, render.systemScale, vertexInput);
        // Uses the size after the expiry test, so an expired particle's offset is zero as well.
        // The system's scale is not included here.
        vertexInput.pivotOffset = Vector3f(pivot.x * size.x, -pivot.z * size.y, pivot.y * size.z);
        vertexInput.customStreams = custom;
        vertexInput.texCoordSets = parameters.texCoordStreamCount;
        if (custom)
        {
            // Rows are found by p, not i: they were filled in store order, whatever the sort order
            // says.
            uint8_t* row = rows + static_cast<size_t>(rowBytes) * p;
            vertexInput.row = row;
            vertexInput.rowBytes = rowBytes;
            // Relies on the texture coordinate stream codes being consecutive from
            // kParticleStreamTexCoord0.
            for (int j = 0; j < kMeshParticleTexCoordSources; ++j)
                vertexInput.texCoordPlaces[j] = place(static_cast<uint8_t>(kParticleStreamTexCoord0 + j));
            vertexInput.cornerPlace = place(kParticleStreamCornerIndex);
            Vector3f v(vx[p] + mx[p], vy[p] + my[p], vz[p] + mz[p]);
            if (speedModifier != nullptr)
                v = v * speedModifier[p];
            // Needs the rotation composed above, and has to precede the vertex writer, which is
            // given this row.
            WriteMeshParticleRowStreams(row, vertexInput.rotation, v, position, velocityPlace, speedPlace, centerPlace);
        }
        uint8_t* end;
        if (animated)
        {
            vertexInput.sheet = &sheet;
            vertexInput.sheetFrame = scratch.animationValues[p];
            end = WriteMeshParticleVerticesSheetAnimated(flags, vertexInput, out);
        }
        else
            end = WriteMeshParticleVertices(flags, vertexInput, out);
        // The writer returns the end of what it wrote, where the next copy begins.
        out = end;

        // Takes b before it is advanced. For the third copy of a 24-vertex mesh b is 48, so source
        // index 5 becomes 53.
        indices += WriteCopyIndices(input, entry, indices, b, wide);
        b += mesh.vertexCount;
        ++result.particles;
    }
    FillLeftoverMeshIndices(input, indices, wide);
    // Both casts keep the value of the vertex count: the space check held b below a limit that
    // fits in 32 bits.
    result.vertices = static_cast<uint32_t>(b);
    result.indices = static_cast<uint32_t>(indices);
    // Null when the rows fitted on the stack, or when there were none.
    if (heapRows != nullptr)
        MORIX_FREE(kMemTempAlloc, heapRows);
    return result;
}
} // namespace
} // namespace mesh_particle_geometry

using namespace mesh_particle_geometry;

// Splits 0 to 1 into count equal parts and returns the part the seed's random number falls in.
// With count 4 and 0.6 the result is 2, since 0.5 <= 0.6 <= 0.75. A count of 0 also gives 0, so
// the caller must rule out an empty list itself.
uint32_t PickMeshParticleEntry(uint32_t seed, uint32_t count)
{
    if (count <= 1)
        return 0;
    // The subtraction wraps in unsigned arithmetic, which is well defined, and gives a constant
    // second argument; the draw therefore varies with the seed alone.
    const float r = ParticleRandom01(seed, 0u - kMeshPickOffset);
    const float w = 1.0f / static_cast<float>(count);
    // Both ends of a part are inclusive and the lower part is tested first, so with count 4 a
    // value of exactly 0.5 gives 1.
    for (uint32_t k = 0; k < count; ++k)
        if (static_cast<float>(k) * w <= r && r <= static_cast<float>(k + 1) * w)
            return k;
    // Reached when rounding of w leaves the value outside the computed parts, for instance just
    // above the last bound.
    return count - 1;
}

// Uses entry 0 of the list for each particle, and does not read the seeds.
MeshParticleGeometryResult GenerateMeshParticleGeometry(const MeshParticleGeometryInput& input) { return GenerateMeshCopies(input, false); }

// With a single mesh in the list this gives the same result as the generator above, as the pick is
// then 0.
MeshParticleGeometryResult GenerateRandomMeshParticleGeometry(const MeshParticleGeometryInput& input)
{
    return GenerateMeshCopies(input, true);
}
} // namespace morix
