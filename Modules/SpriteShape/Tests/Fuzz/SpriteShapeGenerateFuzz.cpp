// A sprite-shape request unpacked from hostile bytes as the binding hands it over: parameters,
// points and metadata (raw records, any float including NaN and infinities), angle ranges with
// any sprite indices, sprites with random borders, pivots, pixels per unit and rectangles, and
// 0 to 9 corners. The records go through the checks; what passes runs every stage and is
// written into a mesh. What must hold: no read outside the records, no crash, a refusal leaves
// the mesh alone, and a written mesh's sub-meshes lie inside its indices and vertices.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/SpriteShape/SpriteShapeMesh.h"

namespace
{
using namespace morix;

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    template<class T>
    T Read()
    {
        T value{};
        if (m_Size - m_At >= sizeof(T))
        {
            std::memcpy(&value, m_Data + m_At, sizeof(T));
            m_At += sizeof(T);
        }
        else
            m_At = m_Size;
        return value;
    }
    bool Done() const { return m_At >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

Mesh* TargetMesh()
{
    static Mesh* mesh = nullptr;
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        mesh->Reset();
    }
    return mesh;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    (void)TargetMesh();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 14))
        return 0;
    Reader in(data, size);
    SpriteShapeRequest request;
    ShapeParams& p = request.params;
    p.transform.SetIdentity();
    p.transform[0] = in.Read<float>();
    p.transform[1] = in.Read<float>();
    p.transform[12] = in.Read<float>();
    p.fillPixelsPerUnit = in.Read<uint16_t>();
    p.splineDetail = in.Read<int8_t>();
    p.cornerAngleThreshold = in.Read<float>();
    p.fillOffset = in.Read<float>();
    p.defaultBevelCutoff = in.Read<float>();
    p.defaultBevelSize = in.Read<float>();
    const uint8_t flags = in.Read<uint8_t>();
    p.closed = (flags & 1) != 0;
    p.disableCorners = (flags & 2) != 0;
    p.adaptiveTiling = (flags & 4) != 0;
    p.useSpriteBorders = (flags & 8) != 0;
    const size_t pointCount = in.Read<uint8_t>() % 48;
    const size_t metaCount = (flags & 16) != 0 ? pointCount - (pointCount > 0 ? 1 : 0) : pointCount;
    // Exactly sized copies, so that any read past them is seen.
    std::vector<SplinePoint> points(pointCount);
    for (SplinePoint& point : points)
        point = in.Read<SplinePoint>();
    std::vector<PointMetaData> meta(metaCount);
    for (PointMetaData& entry : meta)
        entry = in.Read<PointMetaData>();
    const size_t spriteCount = in.Read<uint8_t>() % 6;
    const size_t rangeCount = in.Read<uint8_t>() % 8;
    std::vector<AngleRange> ranges(rangeCount);
    for (AngleRange& range : ranges)
    {
        range.start = static_cast<float>(in.Read<int16_t>()) * 0.05f;
        range.end = static_cast<float>(in.Read<int16_t>()) * 0.05f;
        const size_t indices = in.Read<uint8_t>() % 70;
        for (size_t k = 0; k < indices; ++k)
            range.sprites.push_back(in.Read<int8_t>());
    }
    const size_t cornerCount = in.Read<uint8_t>() % 10;
    std::vector<InstanceID> ids(spriteCount + cornerCount, 0);
    request.points = points.data();
    request.pointCount = points.size();
    request.metaData = meta.data();
    request.metaDataCount = meta.size();
    request.angleRanges = ranges.data();
    request.angleRangeCount = ranges.size();
    request.sprites = ids.data();
    request.spriteCount = spriteCount;
    request.corners = ids.data() + spriteCount;
    request.cornerCount = cornerCount;

    String error;
    if (!CheckSpriteShapeRequest(request, error))
        return 0;
    SpriteShapeWorkingSet work;
    BuildSpriteShapeWorkingSet(request, work);
    // Sprite records straight from the bytes: the sprites themselves are not objects here.
    dynamic_array<SpriteInfo> spriteInfos(kMemTempAlloc);
    dynamic_array<SpriteInfo> cornerInfos(kMemTempAlloc);
    std::vector<SpriteInfo> base(spriteCount);
    for (SpriteInfo& info : base)
    {
        const float rect[4] = {static_cast<float>(in.Read<uint8_t>()), static_cast<float>(in.Read<uint8_t>()), static_cast<float>(in.Read<uint8_t>()),
                               static_cast<float>(in.Read<uint8_t>())};
        const float texture[2] = {static_cast<float>(in.Read<uint8_t>()), static_cast<float>(in.Read<uint8_t>())};
        std::memcpy(info.textureRect, rect, sizeof(rect));
        info.textureSize[0] = info.textureSize[2] = texture[0];
        info.textureSize[1] = info.textureSize[3] = texture[1];
        for (float& border : info.border)
            border = static_cast<float>(in.Read<uint8_t>() % 64);
        info.pixelsPerUnit = static_cast<float>(in.Read<uint8_t>());
        info.pivotY = static_cast<float>(in.Read<uint8_t>()) / 255.0f;
        info.textureId = in.Read<uint8_t>() % 4;
        info.uvOffset[0] = rect[0] / texture[0];
        info.uvOffset[1] = rect[1] / texture[1];
        info.uvScale[0] = rect[2] / texture[0];
        info.uvScale[1] = rect[3] / texture[1];
    }
    for (size_t k = 0; k < work.flatSprites.size(); ++k)
    {
        // The flat list names entries of the sprites array (all instance ID 0 here): take the
        // records in turn.
        spriteInfos.push_back(base.empty() ? SpriteInfo() : base[k % base.size()]);
    }
    for (size_t k = 0; k < work.corners.size(); ++k)
    {
        SpriteInfo corner = base.empty() ? SpriteInfo() : base[(k + 1) % base.size()];
        corner.cornerType = static_cast<int32_t>(k);
        cornerInfos.push_back(corner);
    }
    std::unique_ptr<ShapeGenerator> generator = RunShapeGenerator(work, spriteInfos, cornerInfos);
    if (generator == nullptr)
        return 0;
    Mesh& mesh = *TargetMesh();
    const uint32_t before = mesh.GetVertexCount();
    if (!CheckShapeBuilderLimits(*generator, error))
    {
        if (mesh.GetVertexCount() != before)
            __builtin_trap();
        return 0;
    }
    dynamic_array<int32_t> result(kMemDynamicArray);
    WriteShapeBuilders(mesh, *generator, result);
    uint64_t indices = 0;
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sub = mesh.GetSubMesh(s);
        if (sub.firstByte != indices * 2)
            __builtin_trap();
        indices += sub.indexCount;
    }
    if (indices != mesh.GetTotalIndexCount() || result.size() != mesh.GetSubMeshCount() || !mesh.CheckIndicesBelow(mesh.GetVertexCount()))
        __builtin_trap();
    return 0;
}
