/*
 * Merges the geometry of several mesh instances into one target mesh, vertices first and indices
 * second. The vertex pass sizes the target for the union of the sources' channels, then writes
 * each usable instance into its own consecutive run of vertices. The index pass turns each
 * instance's sub-mesh into a triangle list and shifts it to that run, so both passes must see the
 * instances in the same order. CombineMeshes filters the input, picks the index width and runs
 * both passes; the vertex and index passes can also be called alone, and the script entry unpacks
 * raw elements before calling CombineMeshes.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshCombiner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/FloatChannelReader.h"

namespace morix
{
namespace
{
constexpr uint32_t kTexCoordChannelCount = 4;
constexpr uint64_t kLargest16BitVertexCount = 65536;

// The comparison is exact: any other value, however close, makes the vertex pass add a lightmap
// set and scale it.
bool IsIdentityScaleOffset(const Vector4f& v) { return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f; }

// A streams mesh gives its channels only while it holds its vertices.
uint32_t StreamsMeshChannels(const CombineInstance& instance)
{
    const Mesh* streams = instance.streamsMesh;
    if (streams == nullptr || streams->GetVertexData().GetDataPtr() == nullptr)
        return 0;
    return streams->GetAvailableChannels();
}

// The mesh a channel of the instance's vertices is read from.
const Mesh& ChannelSource(const CombineInstance& instance, int channel)
{
    // The choice is made channel by channel, so a streams mesh that holds only colours replaces
    // the colours while positions and the rest still come from the instance's mesh.
    return (StreamsMeshChannels(instance) & (1u << channel)) != 0 ? *instance.streamsMesh : *instance.mesh;
}

// Weights without bind poses, or the reverse, do not count as a skin and do not make the combined
// mesh skinned.
bool HasSkin(const Mesh& mesh) { return !mesh.GetBoneWeights().empty() && !mesh.GetBindposes().empty(); }

// Where a channel of the target lives, and how to step through it.
struct TargetChannel
{
    uint8_t* data = nullptr;
    uint32_t stride = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    uint8_t* At(uint32_t vertex) const { return data + size_t(vertex) * stride; }
};

// Finds a channel's address, step and format in the target. A channel that is not there comes back
// with null data, which every writer below tests before writing. The address points into the
// vertex block, so it must be taken after the target is resized and dropped before the next
// resize.
TargetChannel TargetChannelOf(VertexData& vertices, int channel)
{
    TargetChannel out;
    if (!vertices.HasChannel(channel) || vertices.GetDataPtr() == nullptr)
        return out;
    const ChannelInfo& info = vertices.GetChannel(channel);
    out.data = vertices.GetChannelDataPtr(channel);
    out.stride = vertices.GetChannelStride(channel);
    out.format = info.format;
    out.dimension = info.dimension;
    return out;
}

// How one instance's normals and tangents are turned: the matrix for each and whether the result
// is renormalised.
struct DirectionTransform
{
    Matrix3x3f normals = Matrix3x3f::Identity();
    Matrix3x3f tangents = Matrix3x3f::Identity();
    bool renormalise = false;
};

DirectionTransform DirectionTransformOf(const Matrix4x4f& transform)
{
    DirectionTransform out;
    const Matrix3x3f linear(transform);
    out.normals = linear;
    out.tangents = linear;
    // The scale decides how much work each vertex needs. A matrix without scale turns directions
    // as it is, and a uniform one is divided by its scale once here, so neither needs a
    // renormalise per vertex.
    switch (transform.ClassifyScale(1e-5f))
    {
    case kNoScaleTransform: break;
    case kUniformScaleTransform:
    {
        // With a uniform scale all columns have the same length, so the first gives the factor:
        // for a scale of 2 it is 2, and halving the nine elements leaves a pure turn.
        const float length = Magnitude(linear.GetColumn(0));
        for (int i = 0; i < 9; ++i)
        {
            out.normals[i] /= length;
            out.tangents[i] /= length;
        }
        break;
    }
    case kNonUniformScaleTransform:
        // Under uneven scale a normal stays perpendicular to its surface only through the inverse
        // transpose: for scale (2, 1, 1) normals are multiplied by (0.5, 1, 1), while tangents
        // follow the surface with (2, 1, 1). Both lose unit length, hence the renormalise.
        out.normals.InvertTranspose();
        out.renormalise = true;
        break;
    }
    return out;
}

Vector3f TurnDirection(const Matrix3x3f& matrix, const Vector3f& v, bool renormalise)
{
    const Vector3f turned = matrix.MultiplyVector3(v);
    return renormalise ? NormalizeSafe(turned) : turned;
}

void WritePositions(const CombineInstance& instance, const TargetChannel& target, uint32_t first, bool useMatrices)
{
    const FloatChannelReader source(ChannelSource(instance, kShaderChannelVertex).GetVertexData(), kShaderChannelVertex, 3);
    if (target.data == nullptr || target.format != kVertexFormatFloat || target.dimension < 3)
        return;
    // The run starting at first has room for these vertices because a usable instance's streams
    // mesh has the same vertex count as its mesh.
    for (uint32_t v = 0; v < source.GetCount(); ++v)
    {
        Vector3f p = source.Get<Vector3f>(v);
        if (useMatrices)
            p = instance.transform.MultiplyPoint3(p);
        std::memcpy(target.At(first + v), &p, sizeof(p));
    }
}

void WriteNormals(const CombineInstance& instance, const TargetChannel& target, uint32_t first, uint32_t count, bool useMatrices,
                  const DirectionTransform& turn)
{
    if (target.data == nullptr || target.format != kVertexFormatFloat || target.dimension < 3)
        return;
    const FloatChannelReader source(ChannelSource(instance, kShaderChannelNormal).GetVertexData(), kShaderChannelNormal, 3);
    // A source without a normal for every vertex counts as having none, and the whole run gets the
    // default up vector. The run must be written either way, because the target has the channel as
    // soon as one instance brings it.
    const bool present = source.GetCount() == count;
    for (uint32_t v = 0; v < count; ++v)
    {
        Vector3f n = present ? source.Get<Vector3f>(v) : Vector3f(0.0f, 1.0f, 0.0f);
        // The default normal is turned too, so it points up in the instance's own space rather
        // than in the combined one.
        if (useMatrices)
            n = TurnDirection(turn.normals, n, turn.renormalise);
        std::memcpy(target.At(first + v), &n, sizeof(n));
    }
}

void WriteTangents(const CombineInstance& instance, const TargetChannel& target, uint32_t first, uint32_t count, bool useMatrices,
                   const DirectionTransform& turn)
{
    if (target.data == nullptr || target.format != kVertexFormatFloat || target.dimension < 4)
        return;
    const FloatChannelReader source(ChannelSource(instance, kShaderChannelTangent).GetVertexData(), kShaderChannelTangent, 4);
    const bool present = source.GetCount() == count;
    for (uint32_t v = 0; v < count; ++v)
    {
        Vector4f t = present ? source.Get<Vector4f>(v) : Vector4f(1.0f, 0.0f, 0.0f, 1.0f);
        if (useMatrices)
        {
            const Vector3f turned = TurnDirection(turn.tangents, Vector3f(t.x, t.y, t.z), turn.renormalise);
            // The matrix turns just x, y and z; w is the sign of the bitangent, not a direction,
            // and is carried over as it is.
            t = Vector4f(turned.x, turned.y, turned.z, t.w);
        }
        std::memcpy(target.At(first + v), &t, sizeof(t));
    }
}

// Texture coordinates k: the source's own, else its highest set below k, else zeros; the
// components the source lacks are zero. Lightmap scale-offsets move the second and third sets.
void WriteTexCoords(const CombineInstance& instance, const TargetChannel& target, int channel, uint32_t first, uint32_t count)
{
    if (target.data == nullptr || target.format != kVertexFormatFloat)
        return;
    const Mesh& mesh = ChannelSource(instance, channel);
    const int sourceChannel = mesh.GetBestTexCoordChannel(channel);
    const uint8_t sourceDimension = sourceChannel >= 0 ? mesh.GetVertexData().GetChannel(sourceChannel).dimension : 0;
    // Copying stops at the narrower of the two sides: from 3 components into 2 the third is
    // dropped, and from 2 into 4 the last two stay zero.
    const uint8_t copied = std::min(sourceDimension, target.dimension);
    const FloatChannelReader source(mesh.GetVertexData(), sourceChannel >= 0 ? sourceChannel : channel, copied);
    // The count is compared with the instance's, so the loop never reads past a source that has
    // fewer elements.
    const bool present = copied != 0 && source.GetCount() == count;
    const Vector4f* scaleOffset = nullptr;
    if (channel == kShaderChannelTexCoord1 && !IsIdentityScaleOffset(instance.lightmapScaleOffset))
        scaleOffset = &instance.lightmapScaleOffset;
    else if (channel == kShaderChannelTexCoord2 && !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
        scaleOffset = &instance.realtimeLightmapScaleOffset;
    // The scale-offset works on a pair of coordinates, so a target set with a single component is
    // written unscaled.
    if (target.dimension < 2)
        scaleOffset = nullptr;
    for (uint32_t v = 0; v < count; ++v)
    {
        float values[4] = {};
        if (present)
        {
            const uint8_t* element = source.GetBase() + size_t(v) * source.GetStride();
            for (uint32_t c = 0; c < copied; ++c)
                std::memcpy(&values[c], element + c * sizeof(float), sizeof(float));
        }
        if (scaleOffset != nullptr)
        {
            // x and y scale, z and w offset: coordinates (0.5, 0.25) under (0.5, 0.5, 0.25, 0)
            // become (0.5, 0.125). An instance with no coordinates starts from zeros, so all its
            // vertices land on the offset.
            values[0] = values[0] * scaleOffset->x + scaleOffset->z;
            values[1] = values[1] * scaleOffset->y + scaleOffset->w;
        }
        uint8_t* out = target.At(first + v);
        for (uint32_t c = 0; c < target.dimension; ++c)
            std::memcpy(out + c * sizeof(float), &values[c], sizeof(float));
    }
}

void WriteColors(const CombineInstance& instance, const TargetChannel& target, uint32_t first, uint32_t count)
{
    if (target.data == nullptr || target.format != kVertexFormatColor || target.dimension != 4)
        return;
    const Mesh& mesh = ChannelSource(instance, kShaderChannelColor);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    // Instances without colours are filled with white, which leaves a shader's colour
    // multiplication unchanged. Those with colours are read through GetColors32 into a temporary
    // array, so the loop copies four bytes per vertex whatever the source's stored format.
    const bool present = mesh.GetVertexData().HasChannel(kShaderChannelColor) && mesh.GetVertexCount() == count;
    if (present)
    {
        colors.resize_uninitialized(count);
        if (colors.size() != count)
            return;
        mesh.GetColors32(colors.data());
    }
    const ColorRGBA32 white(255, 255, 255, 255);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(target.At(first + v), present ? &colors[v] : &white, sizeof(ColorRGBA32));
}

// The triangle-list index count of a sub-mesh at most: strips and quads grow.
uint32_t ListIndexBound(const SubMesh& subMesh)
{
    // Used to reserve the temporary arrays. Eight quad indices are two quads and give 12 list
    // indices; a strip of 5 gives (5 - 2) * 3 = 9. The larger of the two counts is taken, so a
    // strip of 2 indices, which has no triangle, still answers 2.
    const uint32_t count = subMesh.indexCount;
    switch (subMesh.topology)
    {
    case kMeshTopologyQuads: return std::max(count, count / 4 * 6);
    case kMeshTopologyTriangleStrip: return std::max(count, count >= 3 ? (count - 2) * 3 : 0u);
    default: return count;
    }
}

bool HasValidSubMesh(const CombineInstance& instance)
{
    // The sign is tested before the cast to unsigned, and the mesh before its sub-mesh count is
    // read.
    return instance.mesh != nullptr && instance.subMeshIndex >= 0 && uint32_t(instance.subMeshIndex) < instance.mesh->GetSubMeshCount();
}

// One instance's triangles, rebased by its offset and in reverse order when its matrix mirrors,
// appended to out (16- or 32-bit). An instance whose rebased indices would name a vertex at or
// past the target's count gives none: the index data goes to the device unchecked.
template<class Index>
uint32_t AppendInstanceIndices(const CombineInstance& instance, bool useVertexOffsets, uint32_t& runningOffset, uint32_t targetVertexCount,
                               dynamic_array<uint32_t>& scratch, dynamic_array<Index>& out, const Mesh& target)
{
    if (!HasValidSubMesh(instance))
        return 0;
    const Mesh& mesh = *instance.mesh;
    // The offset is held in 64 bits so that a negative vertexOffset is seen as negative and adding
    // the largest index cannot wrap round to a value that passes the check.
    const int64_t offset = useVertexOffsets ? int64_t(instance.vertexOffset) : int64_t(runningOffset);
    // The running offset moves on by the whole mesh, not by the vertices this sub-mesh uses, and
    // does so before the exits below. With meshes of 100, 50 and 30 vertices the offsets are 0,
    // 100 and 150, even when the second one gives no indices.
    runningOffset += mesh.GetVertexCount();
    scratch.clear();
    // GetTriangles appends, so scratch is cleared first. The base vertex is applied here, which is
    // why the sub-meshes written to the target use base vertex 0.
    mesh.GetTriangles(scratch, uint32_t(instance.subMeshIndex), true);
    uint32_t largest = 0;
    for (uint32_t index : scratch)
        largest = std::max(largest, index);
    // With offset 100 and largest index 49 the highest vertex named is 149: a target of 150
    // vertices accepts it, one of 149 refuses the whole instance.
    if (!scratch.empty() && (offset < 0 || offset + int64_t(largest) >= int64_t(targetVertexCount)))
    {
        MORIX_LOG_ERROR_OBJECT(target.GetInstanceID(), "Cannot combine mesh %s: its indices from vertex offset %lld reach past the %u combined vertices",
                               mesh.GetName(), static_cast<long long>(offset), targetVertexCount);
        return 0;
    }
    const Matrix3x3f linear(instance.transform);
    // A negative determinant means the matrix mirrors and so flips the facing of triangles.
    // Reading the list backwards flips it back: 0 1 2, 2 1 3 becomes 3 1 2, 2 1 0, each triangle
    // with its corners reversed. This holds because the list is made of whole triangles.
    const bool mirrored = linear.GetDeterminant() < 0.0f;
    const size_t first = out.size();
    const size_t count = scratch.size();
    out.resize_uninitialized(first + count);
    // If the array could not grow, nothing is written and the instance counts as giving no
    // indices.
    if (out.size() != first + count)
        return 0;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t index = scratch[mirrored ? count - 1 - i : i];
        out[first + i] = static_cast<Index>(uint32_t(offset) + index);
    }
    return uint32_t(count);
}

// Whether the sub-mesh boxes are computed with the indices, or left to a caller that
// recomputes every bound afterwards.
enum class SubMeshBounds : uint8_t
{
    kCompute,
    kLeftToCaller,
};

template<class Index>
void CombineIndicesOfFormat(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets,
                            size_t scratchSize, SubMeshBounds bounds)
{
    // Read once before any index is written: the target's vertices must already be in place, since
    // each instance is checked against this count.
    const uint32_t vertexCount = target.GetVertexCount();
    const MeshSetIndicesFlags sourceFlag = sizeof(Index) == 2 ? kMeshIndicesSource16Bit : kMeshIndicesNone;
    dynamic_array<uint32_t> scratch(kMemTempAlloc);
    scratch.reserve(scratchSize + 1);
    dynamic_array<Index> out(kMemTempAlloc);
    out.reserve(scratchSize + 1);
    uint32_t runningOffset = 0;
    if (mergeSubMeshes)
    {
        // The target gets its single sub-mesh first, because the indices are stored into sub-mesh
        // 0 below. The instances all append to one array, which is handed over in one call.
        target.SetSubMeshCount(1, false);
        for (size_t i = 0; i < count; ++i)
            AppendInstanceIndices<Index>(instances[i], useVertexOffsets, runningOffset, vertexCount, scratch, out, target);
        // The range check can be left out because AppendInstanceIndices has already refused any
        // instance that reaches past the vertex count. Bounds are kept here and computed just
        // below, or by the caller.
        target.SetSubMeshIndices(out.data(), uint32_t(out.size()), 0, kMeshTopologyTriangles,
                                 sourceFlag | kMeshIndicesNoRangeCheck | kMeshIndicesWholeMesh | kMeshIndicesKeepBounds, 0);
        if (bounds == SubMeshBounds::kCompute)
            target.RecalculateSubMeshBounds(0);
        return;
    }
    // One sub-mesh for each instance, those without a mesh included, so that sub-mesh i belongs to
    // instance i.
    target.SetSubMeshCount(uint32_t(count), false);
    for (size_t i = 0; i < count; ++i)
    {
        // The array is reused, so it must be emptied or this sub-mesh would also hold the
        // triangles of the ones before it.
        out.clear();
        if (instances[i].mesh == nullptr)
            continue;
        // An instance that gives no triangles still stores an empty list, which keeps the
        // numbering of the sub-meshes after it.
        AppendInstanceIndices<Index>(instances[i], useVertexOffsets, runningOffset, vertexCount, scratch, out, target);
        const MeshSetIndicesFlags keepBounds = bounds == SubMeshBounds::kLeftToCaller ? kMeshIndicesKeepBounds : kMeshIndicesNone;
        target.SetSubMeshIndices(out.data(), uint32_t(out.size()), uint32_t(i), kMeshTopologyTriangles,
                                 sourceFlag | kMeshIndicesNoRangeCheck | keepBounds, 0);
    }
}
// Measures the temporary arrays and picks the element type from the target's index format, so that
// format must be settled before this call.
void CombineIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets, SubMeshBounds bounds)
{
    size_t scratchSize = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (!IsUsableCombineInstance(instances[i]))
            continue;
        const size_t n = ListIndexBound(instances[i].mesh->GetSubMesh(uint32_t(instances[i].subMeshIndex)));
        // Merged instances pile up in one array, so their bounds are added; separate ones reuse
        // it, so the largest is enough. For 12 and 30 indices that is 42 or 30. This is a
        // reservation and not a limit.
        scratchSize = mergeSubMeshes ? scratchSize + n : std::max(scratchSize, n);
    }
    if (target.GetIndexFormat() == kMeshIndexFormat32)
        CombineIndicesOfFormat<uint32_t>(instances, count, target, mergeSubMeshes, useVertexOffsets, scratchSize, bounds);
    else
        CombineIndicesOfFormat<uint16_t>(instances, count, target, mergeSubMeshes, useVertexOffsets, scratchSize, bounds);
}
} // namespace

bool IsUsableCombineInstance(const CombineInstance& instance)
{
    if (!HasValidSubMesh(instance) || instance.mesh->GetVertexData().GetDataPtr() == nullptr)
        return false;
    // The channels of both meshes are written into the same run of vertices, so their vertex
    // counts must agree.
    return instance.streamsMesh == nullptr || instance.streamsMesh->GetVertexCount() == instance.mesh->GetVertexCount();
}

// Combines whole instances into the target. All filtering and every choice that depends on the
// input is made before the target is first changed, so the early exits leave it as it was.
// Instances that cannot be used are dropped with a warning, or silently when they have no
// vertices.
void CombineMeshes(Mesh& target, const CombineInstance* instances, size_t count, bool mergeSubMeshes, bool useMatrices)
{
    const int32_t context = target.GetInstanceID();
    if (!target.GetIsReadable())
    {
        MORIX_LOG_ERROR_OBJECT(context, "Cannot combine into mesh that does not allow access: %s", target.GetName());
        return;
    }
    MeshIndexFormat format = target.GetIndexFormat();
    dynamic_array<CombineInstance> kept(kMemTempAlloc);
    kept.reserve(count);
    uint64_t keptVertices = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        const Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            MORIX_LOG_WARNING_OBJECT(context, "Combine mesh instance %zu is null.", i);
            continue;
        }
        // The target is cleared before its new vertices are written, so a target that is also a
        // source would lose its geometry before it was read. Unlike the other cases this gives up
        // the whole call.
        if (mesh == &target)
        {
            MORIX_LOG_ERROR_OBJECT(context, "Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName());
            return;
        }
        if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        {
            MORIX_LOG_WARNING_OBJECT(context, "Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, mesh->GetName());
            continue;
        }
        if (!mesh->GetIsReadable())
        {
            MORIX_LOG_WARNING_OBJECT(context, "Cannot combine mesh that does not allow access: %s", mesh->GetName());
            continue;
        }
        if (mesh->GetVertexCount() == 0)
            continue;
        if (!IsUsableCombineInstance(instance))
        {
            MORIX_LOG_WARNING_OBJECT(context, "Cannot combine mesh: %s", mesh->GetName());
            continue;
        }
        // Both passes run over this filtered list, so their vertex offsets agree. Without merging,
        // sub-mesh numbers follow it too: for inputs A, null, B the target has two sub-meshes and
        // B is number 1.
        kept.push_back(instance);
        keptVertices += mesh->GetVertexCount();
        // One 32-bit source is enough to make the result 32-bit; the format is never narrowed from
        // what the target had.
        if (mesh->GetIndexFormat() == kMeshIndexFormat32)
            format = kMeshIndexFormat32;
    }
    // 16-bit indices cannot name the vertices past 65,535: rather than wrap them, take 32 bits.
    if (format == kMeshIndexFormat16 && keptVertices > kLargest16BitVertexCount - 1)
    {
        MORIX_LOG_WARNING_OBJECT(context, "Combined mesh %s has %llu vertices, more than 16-bit indices can address: it takes 32-bit indices",
                                 target.GetName(), static_cast<unsigned long long>(keptVertices));
        format = kMeshIndexFormat32;
    }
    // The format is set before CombineIndices reads it to choose the width of the indices it
    // writes.
    target.SetIndexFormat(format);
    // CombineMeshVertices gives this name back to the target through SetName; the copy keeps the
    // text independent of the target's own string while that happens.
    const String name(target.GetName());
    CombineMeshVertices(kept.data(), kept.size(), name.c_str(), target, useMatrices);
    // Every box, the sub-meshes' too, is computed once at the end.
    CombineIndices(kept.data(), kept.size(), target, mergeSubMeshes, false, SubMeshBounds::kLeftToCaller);
    target.RecalculateBoundsAndNotify();
    // This comes last because the writers fill only Float channels, and Color ones for colours:
    // converting any earlier would make them skip the channel.
    target.ConvertUnsupportedChannelFormats();
}

// Fills the target's vertices, and its skin when any instance has one, in two passes over the
// instances. The first gathers the channels, their dimensions and the totals; the second writes.
// Both skip the same unusable instances, otherwise the runs would not fill the size computed in
// the first.
void CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target, bool useMatrices)
{
    uint64_t totalVertices = 0;
    uint32_t channels = kShaderChannelMaskVertex;
    uint8_t texCoordDimensions[kTexCoordChannelCount] = {2, 2, 2, 2};
    bool skinned = false;
    uint64_t totalBindPoses = 0;
    const CombineInstance* firstUsable = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsUsableCombineInstance(instance))
            continue;
        if (firstUsable == nullptr)
            firstUsable = &instance;
        const Mesh& mesh = *instance.mesh;
        totalVertices += mesh.GetVertexCount();
        const uint32_t own = mesh.GetAvailableChannels() | StreamsMeshChannels(instance);
        channels |= own;
        for (uint32_t k = 0; k < kTexCoordChannelCount; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + int(k);
            const VertexData& source = ChannelSource(instance, channel).GetVertexData();
            // A set takes the widest dimension any instance has for it and at least 2, so no
            // source coordinate is cut off.
            if (source.HasChannel(channel))
                texCoordDimensions[k] = std::max(texCoordDimensions[k], source.GetChannel(channel).dimension);
        }
        // Lightmap coordinates made from the first set for an instance that has no second (third) one.
        if ((own & kShaderChannelMaskTexCoord0) != 0)
        {
            const uint8_t first = ChannelSource(instance, kShaderChannelTexCoord0).GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension;
            if ((own & kShaderChannelMaskTexCoord1) == 0 && !IsIdentityScaleOffset(instance.lightmapScaleOffset))
            {
                // An instance with one coordinate set and a lightmap scale of (0.5, 0.5, 0.5, 0)
                // needs a second set to hold the scaled values. The channel is requested here, and
                // WriteTexCoords later falls back to the first set and scales it.
                channels |= kShaderChannelMaskTexCoord1;
                texCoordDimensions[1] = std::max(texCoordDimensions[1], first);
            }
            if ((own & kShaderChannelMaskTexCoord2) == 0 && !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
            {
                channels |= kShaderChannelMaskTexCoord2;
                texCoordDimensions[2] = std::max(texCoordDimensions[2], first);
            }
        }
        skinned = skinned || HasSkin(mesh);
        totalBindPoses += mesh.GetBindposes().size();
    }
    // The totals are summed in 64 bits and checked before they are narrowed to the 32-bit counts
    // used below.
    if (totalVertices > 0xFFFFFFFFull || totalBindPoses > 0xFFFFFFFFull)
    {
        MORIX_LOG_ERROR_OBJECT(target.GetInstanceID(), "Cannot combine %llu vertices into mesh %s", static_cast<unsigned long long>(totalVertices),
                               target.GetName());
        return;
    }
    // WriteTexCoords may fill a set from a lower one, so each set is made at least as wide as the
    // one before it: 3, 2, 2, 4 becomes 3, 3, 3, 4.
    for (uint32_t k = 1; k < kTexCoordChannelCount; ++k)
        texCoordDimensions[k] = std::max(texCoordDimensions[k], texCoordDimensions[k - 1]);

    ChannelFormats formats = DefaultChannelFormats;
    for (uint32_t k = 0; k < kTexCoordChannelCount; ++k)
        formats[kShaderChannelTexCoord0 + k].dimension = texCoordDimensions[k];
    const uint32_t vertexCount = uint32_t(totalVertices);
    target.Clear(true);
    target.ResizeVertices(vertexCount, channels, channels, formats);
    target.SetName(name);

    // The block is made private after the resize and before the channel addresses are taken.
    // Nothing in the loop below resizes it, so the addresses hold until the last instance is
    // written.
    VertexData& vertices = target.GetSharedDataForWrite().vertexData;
    if (vertices.GetVertexCount() != vertexCount)
        return;
    const TargetChannel positions = TargetChannelOf(vertices, kShaderChannelVertex);
    const TargetChannel normals = TargetChannelOf(vertices, kShaderChannelNormal);
    const TargetChannel tangents = TargetChannelOf(vertices, kShaderChannelTangent);
    const TargetChannel colors = TargetChannelOf(vertices, kShaderChannelColor);
    dynamic_array<BoneWeights4> weights(kMemTempAlloc);
    dynamic_array<Matrix4x4f> bindPoses(kMemTempAlloc);
    dynamic_array<uint32_t> boneNameHashes(kMemTempAlloc);
    if (skinned)
    {
        // Every vertex starts with default weights, which is what instances without a matching
        // skin keep.
        weights.resize_initialized(vertexCount, BoneWeights4());
        bindPoses.reserve(size_t(totalBindPoses));
        boneNameHashes.reserve(size_t(totalBindPoses));
    }
    uint32_t first = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        if (!IsUsableCombineInstance(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const uint32_t n = mesh.GetVertexCount();
        const DirectionTransform turn = DirectionTransformOf(instance.transform);
        WritePositions(instance, positions, first, useMatrices);
        WriteNormals(instance, normals, first, n, useMatrices, turn);
        WriteTangents(instance, tangents, first, n, useMatrices, turn);
        for (uint32_t k = 0; k < kTexCoordChannelCount; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + int(k);
            WriteTexCoords(instance, TargetChannelOf(vertices, channel), channel, first, n);
        }
        WriteColors(instance, colors, first, n);
        if (skinned && weights.size() == vertexCount)
        {
            // Taken before this instance's bind poses are appended, so it is the number of poses
            // already there. After a mesh with 20 poses, bone 3 of the next becomes bone 23. Bones
            // are not shared: the same skeleton used twice appears twice.
            const uint32_t boneOffset = uint32_t(bindPoses.size());
            const dynamic_array<BoneWeights4>& skin = mesh.GetBoneWeights();
            if (skin.size() == n)
            {
                for (uint32_t v = 0; v < n; ++v)
                {
                    BoneWeights4 w = skin[v];
                    for (int32_t& bone : w.boneIndex)
                        bone += int32_t(boneOffset);
                    weights[first + v] = w;
                }
            }
            const dynamic_array<Matrix4x4f>& poses = mesh.GetBindposes();
            bindPoses.insert(bindPoses.end(), poses.begin(), poses.end());
            const dynamic_array<uint32_t>& hashes = mesh.GetBoneNameHashes();
            // Hashes must stay in step with the bind poses. A mesh whose hash count differs from
            // its pose count adds one zero per pose, so the hashes of later meshes still line up
            // with their bones.
            if (hashes.size() == poses.size())
                boneNameHashes.insert(boneNameHashes.end(), hashes.begin(), hashes.end());
            else
                boneNameHashes.resize_initialized(boneNameHashes.size() + poses.size(), 0u);
        }
        // Advances for usable instances only, by the mesh's whole vertex count, as the running
        // offset of the index pass does.
        first += n;
    }
    if (skinned)
    {
        target.SetBindposes(bindPoses.data(), uint32_t(bindPoses.size()));
        target.SetBoneNameHashes(boneNameHashes.data(), uint32_t(boneNameHashes.size()));
        target.SetBoneWeights(weights.data(), uint32_t(weights.size()));
        // skinned is set only by a usable instance, so firstUsable is not null here. It is the
        // first usable instance, whether or not that one has a skin itself.
        target.SetRootBoneNameHash(firstUsable->mesh->GetRootBoneNameHash());
    }
    // The channels were written straight into the block, so the target's users and next upload
    // learn of it only through this notice, sent once everything is in place.
    target.MarkChannelsModified(channels);
}


// The index pass alone, for a target whose vertices are already combined. Nothing is filtered
// first, so sub-mesh numbers follow the caller's array, null meshes included. With
// useVertexOffsets each instance starts at its own vertexOffset; otherwise the offsets are summed
// from the vertex counts. Sub-mesh boxes are computed here.
void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets)
{
    CombineIndices(instances, count, target, mergeSubMeshes, useVertexOffsets, SubMeshBounds::kCompute);
}

Mesh* ResolveCombineMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    // The ID may name an object of another class, so the type is tested before the cast.
    if (object == nullptr || !object->IsDerivedFrom(&Mesh::s_TypeRecord))
        return nullptr;
    return static_cast<Mesh*>(object);
}

// Unpacks script-side elements into CombineInstance values. A null array counts as no instances,
// and the combine still runs, which leaves a readable target emptied.
void CombineMeshesFromScript(Mesh& target, const uint8_t* elements, size_t count, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
{
    if (elements == nullptr)
        count = 0;
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    instances.resize_initialized(count, CombineInstance());
    if (instances.size() != count)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        // The step is the full element size even without lightmap data. Fields are copied out by
        // byte offset: mesh ID at 0, sub-mesh at 4, matrix at 8 to 71, then two scale-offsets of
        // 16 bytes at 72 and 88. Copying bytes needs no alignment from the source.
        const uint8_t* element = elements + i * kCombineMeshesElementSize;
        CombineInstance& instance = instances[i];
        int32_t meshID = 0;
        std::memcpy(&meshID, element + 0, 4);
        std::memcpy(&instance.subMeshIndex, element + 4, 4);
        std::memcpy(instance.transform.GetPtr(), element + 8, 64);
        // Without lightmap data the two scale-offsets keep the defaults of CombineInstance.
        if (hasLightmapData)
        {
            std::memcpy(&instance.lightmapScaleOffset, element + 72, 16);
            std::memcpy(&instance.realtimeLightmapScaleOffset, element + 88, 16);
        }
        // An ID that does not resolve to a mesh gives null, which CombineMeshes reports by its
        // index and skips.
        instance.mesh = ResolveCombineMesh(meshID);
    }
    CombineMeshes(target, instances.data(), count, mergeSubMeshes, useMatrices);
}
} // namespace morix
