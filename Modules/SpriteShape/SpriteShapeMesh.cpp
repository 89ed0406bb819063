/*
 * Runs a sprite-shape request from check to finished mesh. GenerateSpriteShape validates the
 * request and builds the working set; GenerateShapeMesh then fetches the sprite records, runs the
 * generator and checks its totals before WriteShapeBuilders touches the mesh. A refused shape
 * therefore leaves the mesh as it was. The generator's builders link the stages: the strips fill
 * them, and the writer joins those with indices into one vertex and index buffer, with a sub-mesh
 * for each.
 */
#include "Modules/SpriteShape/SpriteShapeMesh.h"

#include <cstring>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Modules/SpriteShape/ShapeStrips.h"

namespace morix
{
void FetchSpriteShapeInfos(const SpriteShapeWorkingSet& work, dynamic_array<SpriteInfo>& spriteInfos, dynamic_array<SpriteInfo>& cornerInfos)
{
    spriteInfos.clear();
    spriteInfos.resize_initialized(work.flatSprites.size(), SpriteInfo(), true);
    // The return value is ignored on purpose: a sprite that does not load keeps its default record
    // with textureId 0, so the records still line up with the flat sprite list.
    for (size_t k = 0; k < work.flatSprites.size(); ++k)
        FetchSpriteInfo(work.flatSprites[k], spriteInfos[k]);
    cornerInfos.clear();
    cornerInfos.reserve(kSpriteShapeCornerCount);
    for (size_t k = 0; k < work.corners.size(); ++k)
    {
        SpriteInfo info;
        FetchSpriteInfo(work.corners[k], info);
        // The corner type is the position in the corner list, so an entry that fails to load must
        // still be added to keep its place.
        info.cornerType = static_cast<int32_t>(k);
        cornerInfos.push_back(info);
    }
}

// Returns null when no generator can be built. BuildEdges runs last because it reads the finished
// samples and their heights.
std::unique_ptr<ShapeGenerator> RunShapeGenerator(const SpriteShapeWorkingSet& work, const dynamic_array<SpriteInfo>& spriteInfos,
                                                  const dynamic_array<SpriteInfo>& cornerInfos)
{
    std::unique_ptr<ShapeGenerator> generator = BuildShapeGenerator(work.points, work.settings, work.ranges, spriteInfos, cornerInfos);
    if (generator == nullptr)
        return nullptr;
    ComputeSampleHeights(*generator);
    SampleSplineAndFill(*generator);
    if (!generator->cornerInfos.empty())
        BuildCorners(*generator);
    BuildEdges(*generator);
    return generator;
}

bool CheckShapeBuilderLimits(const ShapeGenerator& generator, String& error)
{
    // The sums are 64-bit and taken from the real array sizes, so they stay correct even where the
    // 16-bit indices in a builder have wrapped. Builders without indices are left out, just as
    // WriteShapeBuilders leaves them out.
    uint64_t vertices = 0;
    uint64_t indices = 0;
    for (const SubMeshBuilder& builder : generator.builders)
    {
        if (builder.indices.empty())
            continue;
        vertices += builder.vertices.size();
        indices += builder.indices.size();
    }
    if (generator.tooManyTiles || vertices > kSpriteShapeMaxVertices || indices > kSpriteShapeMaxIndices)
    {
        // Segments refused by BuildEdges add nothing to the totals, so the counts alone may look
        // acceptable; the tile note explains the failure in that case.
        error = FormatString("The sprite shape needs %llu vertices and %llu indices%s; a generated shape holds at most 65536 vertices and 65535 indices.",
                             static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(indices),
                             generator.tooManyTiles ? " and more than 65536 tiles" : "");
        return false;
    }
    return true;
}

// The totals must have passed CheckShapeBuilderLimits, since indices are narrowed to 16 bits here.
// A first pass sizes the buffers and a second fills them, so both must skip the same builders.
void WriteShapeBuilders(Mesh& mesh, ShapeGenerator& generator, dynamic_array<int32_t>& result)
{
    uint32_t totalVertices = 0;
    uint32_t totalIndices = 0;
    for (const SubMeshBuilder& builder : generator.builders)
    {
        if (builder.indices.empty())
            continue;
        totalVertices += static_cast<uint32_t>(builder.vertices.size());
        totalIndices += static_cast<uint32_t>(builder.indices.size());
    }
    // Detaches data shared with other meshes before anything is written, so that they do not
    // change too.
    mesh.UnshareDataIfShared();
    MeshSharedData& data = mesh.GetSharedDataForWrite();
    data.subMeshes.clear();
    data.subMeshes.ReleaseStorage();
    data.indexFormat = kMeshIndexFormat16;
    data.indexBuffer.resize_uninitialized(static_cast<size_t>(totalIndices) * 2);
    const uint32_t channels = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0;
    mesh.ResizeVertices(totalVertices, channels, channels, DefaultChannelFormats);
    MeshSharedData& written = mesh.GetSharedDataForWrite();
    VertexData& vertexData = written.vertexData;
    // The pointers are taken after the resize, so they address the new storage. With no vertices
    // they stay null and the copy loop never uses them.
    uint8_t* positions = totalVertices > 0 ? vertexData.GetChannelDataPtr(kShaderChannelVertex) : nullptr;
    uint8_t* uvs = totalVertices > 0 ? vertexData.GetChannelDataPtr(kShaderChannelTexCoord0) : nullptr;
    const size_t positionStride = vertexData.GetStream(vertexData.GetChannel(kShaderChannelVertex).stream).stride;
    const size_t uvStride = vertexData.GetStream(vertexData.GetChannel(kShaderChannelTexCoord0).stream).stride;
    uint16_t* indices = reinterpret_cast<uint16_t*>(written.indexBuffer.data());

    uint32_t indexBase = 0;
    uint32_t vertexBase = 0;
    for (size_t b = 0; b < generator.builders.size(); ++b)
    {
        SubMeshBuilder& builder = generator.builders[b];
        if (!builder.indices.empty())
        {
            const size_t count = builder.vertices.size();
            for (size_t v = 0; v < count; ++v)
            {
                const ShapeVertex& vertex = builder.vertices[v];
                const float position[3] = {vertex.x, vertex.y, vertex.z};
                const float uv[2] = {vertex.u, vertex.v};
                // Each channel advances by the stride of its own stream, so the copy works whether
                // positions and UVs are interleaved or separate.
                std::memcpy(positions + (vertexBase + v) * positionStride, position, sizeof(position));
                std::memcpy(uvs + (vertexBase + v) * uvStride, uv, sizeof(uv));
            }
            // Builder indices start at 0, so they are moved by the vertices already written: after
            // a first builder with 4 vertices, index 0 of the next becomes 4. That is why
            // baseVertex stays 0.
            for (size_t i = 0; i < builder.indices.size(); ++i)
                indices[indexBase + i] = static_cast<uint16_t>(builder.indices[i] + vertexBase);
            SubMesh subMesh;
            subMesh.firstByte = indexBase * 2;
            subMesh.indexCount = static_cast<uint32_t>(builder.indices.size());
            subMesh.topology = kMeshTopologyTriangles;
            subMesh.baseVertex = 0;
            subMesh.firstVertex = 0;
            subMesh.vertexCount = static_cast<uint32_t>(count);
            written.subMeshes.push_back(subMesh);
            // Entry i names the builder behind sub-mesh i: if only builders 0 and 2 have indices,
            // 0 and 2 are appended. The list is not cleared here, so it should be empty on entry
            // for the two to match.
            result.push_back(static_cast<int32_t>(b));
            indexBase += subMesh.indexCount;
            vertexBase += static_cast<uint32_t>(count);
        }
        // Frees each builder once it is copied, including those skipped, so a generator can be
        // written only once.
        builder.vertices.ReleaseStorage();
        builder.indices.ReleaseStorage();
    }
    mesh.MarkModified(vertexData.GetChannelMask(), true);
}

bool GenerateShapeMesh(Mesh& mesh, dynamic_array<int32_t>& result, const SpriteShapeWorkingSet& work, String& error)
{
    dynamic_array<SpriteInfo> spriteInfos(kMemTempAlloc);
    dynamic_array<SpriteInfo> cornerInfos(kMemTempAlloc);
    FetchSpriteShapeInfos(work, spriteInfos, cornerInfos);
    std::unique_ptr<ShapeGenerator> generator = RunShapeGenerator(work, spriteInfos, cornerInfos);
    // Having nothing to generate counts as success; the mesh and the result list stay untouched.
    if (generator == nullptr)
        return true;
    if (!CheckShapeBuilderLimits(*generator, error))
        return false;
    WriteShapeBuilders(mesh, *generator, result);
    return true;
}

bool GenerateSpriteShape(Mesh* mesh, const SpriteShapeRequest& request, dynamic_array<int32_t>& result, String& error)
{
    // The request is checked before the mesh, so a bad request with a null mesh reports the
    // request's error.
    if (!CheckSpriteShapeRequest(request, error))
        return false;
    if (mesh == nullptr)
    {
        error = "mesh must not be null.";
        return false;
    }
    SpriteShapeWorkingSet work;
    BuildSpriteShapeWorkingSet(request, work);
    return GenerateShapeMesh(*mesh, result, work, error);
}
} // namespace morix
