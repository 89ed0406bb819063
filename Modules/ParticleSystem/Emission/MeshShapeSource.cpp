// The mesh sources of the shape module: resolving a mesh, a mesh renderer or a skinned mesh
// renderer to a mesh and a box, the table of its triangles or edges by area or length with a
// coarse lookup over their running sum, the sub-mesh colours from the renderer's materials, and
// what one emission holds (the mesh's data, a skinned renderer's pose).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/ParticleSystem/Emission/ShapeModule.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemHooks.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"

namespace morix
{
namespace
{
// Both names are shared by all modules and are set by InitializeMeshSourceNames, which has to run
// before FillSubMeshColors asks a material for them.
FastPropertyName s_ColorName;
FastPropertyName s_TintColorName;

const ColorRGBA32 kMeshSourceWhite(255, 255, 255, 255);

// The indices of one sub-mesh as 32-bit values, whatever the mesh's index format.
struct SubMeshIndices
{
    // Points into the mesh's own index bytes and owns nothing, so a SubMeshIndices must not be
    // kept once the mesh may change.
    const uint8_t* bytes = nullptr;
    bool wide = false;
    uint32_t count = 0;

    // The index is not checked against count, so callers bound their loops. The copy by memcpy
    // allows any alignment: i = 3 takes bytes 12 to 15 of wide indices and bytes 6 and 7 of narrow
    // ones.
    uint32_t operator[](uint32_t i) const
    {
        if (wide)
        {
            uint32_t value;
            std::memcpy(&value, bytes + size_t(i) * 4, 4);
            return value;
        }
        uint16_t value;
        std::memcpy(&value, bytes + size_t(i) * 2, 2);
        return value;
    }
};

// The sub-mesh's indices, or false when they are missing or run past the index bytes.
bool ReadSubMeshIndices(const Mesh& mesh, uint32_t subMesh, SubMeshIndices& out)
{
    out.bytes = mesh.GetSubMeshIndexPointer(subMesh);
    if (out.bytes == nullptr)
        return false;
    out.wide = mesh.GetIndexFormat() == kMeshIndexFormat32;
    out.count = mesh.GetSubMesh(subMesh).indexCount;
    // A damaged sub-mesh whose range leaves the index bytes is refused, not read in part.
    return mesh.GetSubMeshStoredIndexCount(subMesh) == out.count;
}

// Gives the number of slots to reserve, an upper bound on what AddSubMeshElements writes, since
// that one also drops elements with an index past the vertices. Indices left over at the end make
// no element: 8 indices of a triangle list give 2.
uint32_t CountMeshElements(const SubMeshIndices& indices, MeshTopology topology, bool& supported)
{
    supported = true;
    const uint32_t c = indices.count;
    switch (topology)
    {
        case kMeshTopologyTriangles: return c / 3;
        case kMeshTopologyTriangleStrip:
            return indices.wide ? CountStripTriangles(reinterpret_cast<const uint32_t*>(indices.bytes), c)
                                : CountStripTriangles(reinterpret_cast<const uint16_t*>(indices.bytes), c);
        case kMeshTopologyLines: return c / 2;
        case kMeshTopologyLineStrip:
        {
            uint32_t n = 0;
            // A pair of equal indices has no length and is not counted: 5, 5, 7, 9 gives 2 edges.
            // Testing i + 1 < c rather than i < c - 1 keeps an empty strip from wrapping the
            // unsigned count.
            for (uint32_t i = 0; i + 1 < c; ++i)
                n += indices[i] != indices[i + 1] ? 1u : 0u;
            return n;
        }
        // The flag tells a topology that can't be sampled from a sub-mesh that merely has no
        // elements. Both return 0, but only the first makes BuildMeshElements give up on the whole
        // mesh.
        default: supported = false; return 0;
    }
}

struct MeshPositionReader
{
    const uint8_t* first;
    uint32_t stride;

    // Reads three floats with no check of its own. BuildMeshElements tests the channel's format
    // and dimension before making the reader, and addTriangle and addEdge test each index against
    // the vertex count.
    Vector3f operator()(uint32_t i) const
    {
        float xyz[3];
        std::memcpy(xyz, first + size_t(i) * stride, sizeof(xyz));
        return Vector3f(xyz[0], xyz[1], xyz[2]);
    }
};

// Half the length of the cross product of two sides: legs of 3 and 4 at a right angle give 12 *
// 0.5 = 6. A triangle whose corners lie on one line weighs 0.
float MeshTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return Magnitude(Cross(b - a, c - a)) * 0.5f; }

bool IsMeshRendererSourceType(int32_t type) { return type == kShapeMeshRendererSource || type == kShapeSkinnedMeshRendererSource; }

// One sub-mesh's elements, written from elements[written] on: its triangles (a strip through
// the converted list) or its edges. Their summed weight.
float AddSubMeshElements(const SubMeshIndices& indices, MeshTopology topology, const MeshPositionReader& positions, uint32_t vertexCount,
                         int32_t ordinal, MeshElement* elements, size_t& written, dynamic_array<uint32_t>& converted)
{
    float sum = 0.0f;
    auto addTriangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        // An index past the vertices (a damaged mesh) makes no element.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            return;
        const float area = MeshTriangleArea(positions(a), positions(b), positions(c));
        // The position advances only for accepted elements, so the table has no holes and the
        // unused slots gather at its end. The ordinal goes with the element as its index into
        // subMeshColors.
        elements[written++] = MeshElement{area, a, b, c, ordinal};
        sum += area;
    };
    auto addEdge = [&](uint32_t a, uint32_t b) {
        if (a >= vertexCount || b >= vertexCount)
            return;
        const float length = Magnitude(positions(b) - positions(a));
        // The second vertex is stored twice so that an edge fits the three-corner element.
        // Blending by three weights then gives a * w0 + b * (w1 + w2), which still lies on the
        // edge.
        elements[written++] = MeshElement{length, a, b, b, ordinal};
        sum += length;
    };
    switch (topology)
    {
        case kMeshTopologyTriangles:
            for (uint32_t i = 0; i + 2 < indices.count; i += 3)
                addTriangle(indices[i], indices[i + 1], indices[i + 2]);
            break;
        case kMeshTopologyTriangleStrip:
        {
            if (indices.wide)
                StripToTriangleList(reinterpret_cast<const uint32_t*>(indices.bytes), indices.count, converted.data());
            else
                StripToTriangleList(reinterpret_cast<const uint16_t*>(indices.bytes), indices.count, converted.data());
            // The length of the converted list was set by the caller from CountMeshElements, so it
            // bounds this loop as well as what the conversion may fill.
            for (size_t i = 0; i + 2 < converted.size(); i += 3)
                addTriangle(converted[i], converted[i + 1], converted[i + 2]);
            break;
        }
        case kMeshTopologyLines:
            for (uint32_t i = 0; i + 1 < indices.count; i += 2)
                addEdge(indices[i], indices[i + 1]);
            break;
        // Only line strips arrive here, because the counting pass in BuildMeshElements has already
        // refused the topologies not named above.
        default:
            for (uint32_t i = 0; i + 1 < indices.count; ++i)
            {
                const uint32_t a = indices[i];
                const uint32_t b = indices[i + 1];
                if (a == b)
                    continue;
                // The direction follows the pair's place in the strip, not the number of edges
                // written. For 4, 4, 7, 9 the pair at 0 is skipped, the pair at 1 gives the edge 7
                // to 4 and the pair at 2 gives 7 to 9.
                if (i % 2 == 0)
                    addEdge(a, b);
                else
                    addEdge(b, a);
            }
            break;
    }
    return sum;
}

// The lookup of the weighted draw: the first element of each of up to 50 equal steps of the
// total weight, and the sums a walk back from each entry meets.
void BuildElementLookup(const dynamic_array<MeshElement>& elements, float total, dynamic_array<ElementLookupEntry>& lookup,
                        dynamic_array<float>& backwardSums, dynamic_array<int32_t>& lookupLow)
{
    const size_t e = elements.size();
    const size_t n = std::min<size_t>(e, 50);
    lookup.resize_uninitialized(n);
    if (n == 0)
        return;
    // The division needs n above 0, which the return for an empty table ensures.
    const float step = total / static_cast<float>(n);
    size_t j = 0;
    float s = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const float threshold = static_cast<float>(i) * step;
        // Thresholds only rise, so j and s carry over and one pass serves all entries. Weights 4,
        // 3, 2, 1 give a step of 2.5 and the entries (0, 0), (0, 0), (4, 1), (7, 2), as sum before
        // the element and element. The test on j is needed: with a total of 0 the walk passes
        // every element and the entry holds e.
        while (j < e && s + elements[j].weight <= threshold)
        {
            s += elements[j].weight;
            ++j;
        }
        lookup[i] = ElementLookupEntry{s, static_cast<int32_t>(j)};
    }
    // The sums a walk back from each entry meets, down to the previous entry's element: they
    // depend on the entry's element alone, so entries that share one share the range.
    backwardSums.resize_uninitialized(e);
    lookupLow.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
    {
        const int32_t start = lookup[i].firstElement;
        // An equal first element also means an equal cumulative weight, so the sums already
        // written for the previous entry hold for this one.
        if (i > 0 && start == lookup[i - 1].firstElement)
        {
            lookupLow[i] = lookupLow[i - 1];
            continue;
        }
        const int32_t low = i == 0 ? 0 : lookup[i - 1].firstElement;
        lookupLow[i] = low;
        float sum = lookup[i].cumulativeWeight;
        // Ranges of different entries don't overlap, so one array holds them all. Slots at or past
        // the last entry's element stay unwritten and must not be read. With weights 4, 3, 2, 1
        // the entry (7, 2) writes 7 - 3 = 4 for element 1. A draw of 0.65 rounds to that entry,
        // its target 6.5 is below 7, and the walk back stops at element 1 because 4 < 6.5.
        for (int32_t k = start - 1; k >= low; --k)
            backwardSums[static_cast<size_t>(k)] = sum -= elements[static_cast<size_t>(k)].weight;
    }
}
} // namespace

void ShapeModule::InitializeMeshSourceNames()
{
    s_ColorName.SetName("_Color");
    s_TintColorName.SetName("_TintColor");
}

// An emission still open at destruction holds the mesh's data and perhaps a pose, and both have to
// be given back.
ShapeModule::~ShapeModule() { EndMeshEmission(); }

// Leaves the element tables and the link to the mesh as they are. The null cachedMesh is what
// makes the next BeginMeshEmission resolve the source and rebuild the tables.
void ShapeModule::ResetMeshSourceState()
{
    EndMeshEmission();
    elementWeightTotal = 0.0f;
    verticesPerElement = 3;
    cachedMesh = nullptr;
    sourceBounds = AABB();
    cachedUseMeshMaterialIndex = false;
    cachedMeshMaterialIndex = 0;
    cachedUseMeshColors = false;
}

void ShapeModule::AttachToSystem(ParticleSystem& system)
{
    // The old link goes first, while it still names the mesh it is registered with.
    DetachFromMesh();
    // The system is reached through the component's record; without it the module stays off
    // every mesh.
    const ParticleSystemHooks* hooks = GetParticleSystemHooks();
    if (hooks == nullptr)
        return;
    // Set before resolving, because ResolveMeshSource hands this link to the mesh.
    // BeginMeshEmission also takes the object for its warning from here.
    meshUserLink.user = &hooks->component(system);
    ResolveMeshSource();
    ResetRandom(hooks->settings(system));
}

// Can be called when no mesh is linked. The user field is kept, so a later ResolveMeshSource can
// register the same component again.
void ShapeModule::DetachFromMesh()
{
    if (meshUserLink.mesh != nullptr)
        meshUserLink.mesh->RemoveUser(meshUserLink);
    // Cleared only after RemoveUser, which is given the link with its neighbours still in place.
    meshUserLink.previous = meshUserLink.next = nullptr;
    meshUserLink.mesh = nullptr;
}

void ShapeModule::ClampMeshMaterialIndex()
{
    if (cachedMesh == nullptr)
        return;
    // The lower limit of 0 keeps the clamp's range valid for a mesh without sub-meshes. With 3
    // sub-meshes an index of 7 becomes 2.
    const int32_t last = std::max(static_cast<int32_t>(cachedMesh->GetSubMeshCount()) - 1, 0);
    m_MeshMaterialIndex = std::clamp(m_MeshMaterialIndex, 0, last);
}

// Finds the mesh and box for the current source type, registers with the mesh and rebuilds the
// tables. BuildMeshElements may refuse the mesh and clear cachedMesh again, so callers have to
// test it afterwards.
void ShapeModule::ResolveMeshSource()
{
    // Cleared up front so that a missing renderer or mesh leaves no source and an empty box
    // behind.
    cachedMesh = nullptr;
    sourceBounds = AABB();
    if (type == kShapeSkinnedMeshRendererSource)
    {
        if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.Get())
        {
            cachedMesh = renderer->GetMesh();
            sourceBounds = renderer->GetLocalAABB();
        }
    }
    else if (type == kShapeMeshRendererSource)
    {
        if (MeshRenderer* renderer = m_MeshRenderer.Get())
        {
            cachedMesh = PPtr<Mesh>::FromInstanceID(renderer->GetMeshID()).Get();
            sourceBounds = renderer->GetLocalAABB();
        }
    }
    else if (Mesh* mesh = m_Mesh.Get())
    {
        cachedMesh = mesh;
        // The whole mesh's box, so the start bounds hold every sub-mesh's start positions.
        if (mesh->GetSubMeshCount() != 0)
            sourceBounds = mesh->GetBounds();
    }
    if (cachedMesh != nullptr)
    {
        cachedMesh->AddUser(meshUserLink, MeshUserPlacement::kFirst);
        // Has to precede the build, which picks the sub-mesh by this index; one out of range would
        // match none.
        ClampMeshMaterialIndex();
    }
    else
    {
        // No mesh's notices concern a module without a source.
        DetachFromMesh();
    }
    // Runs without a mesh too, since that path empties the tables of the previous source.
    BuildMeshElements();
}

// Works in two passes over the used sub-meshes: the first checks them and counts elements, the
// second fills the table. Sorting and the running sums follow, and the lookup comes last because
// it depends on the sorted order.
void ShapeModule::BuildMeshElements()
{
    // Empties all tables together so that none outlives the others. PlaceMeshShape then places
    // nothing, and the null cachedMesh makes the next BeginMeshEmission try again.
    auto fail = [this] {
        cachedMesh = nullptr;
        elements.resize_uninitialized(0);
        elementLookup.resize_uninitialized(0);
        subMeshColors.resize_uninitialized(0);
        elementCumulative.resize_uninitialized(0);
        elementBackwardSums.resize_uninitialized(0);
        elementLookupLow.resize_uninitialized(0);
        elementWeightTotal = 0.0f;
        elementVertexCount = 0;
    };
    if (cachedMesh == nullptr)
    {
        fail();
        return;
    }
    const Mesh& mesh = *cachedMesh;
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    auto used = [&](uint32_t s) { return !m_UseMeshMaterialIndex || static_cast<int32_t>(s) == m_MeshMaterialIndex; };

    // Kept in 64 bits because the 32-bit counts of several sub-meshes may add up past 32 bits.
    uint64_t total = 0;
    for (uint32_t s = 0; s < subMeshCount; ++s)
    {
        if (!used(s))
            continue;
        SubMeshIndices indices;
        bool supported = false;
        if (!ReadSubMeshIndices(mesh, s, indices))
        {
            fail();
            return;
        }
        total += CountMeshElements(indices, mesh.GetSubMesh(s).topology, supported);
        if (!supported)
        {
            fail();
            return;
        }
    }
    elements.resize_uninitialized(static_cast<size_t>(total));
    elementWeightTotal = 0.0f;
    verticesPerElement = 0;

    const VertexData& vertices = mesh.GetVertexData();
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    // MeshPositionReader copies three floats per vertex, so any other layout is refused before it
    // is built.
    if (position.format != kVertexFormatFloat || position.dimension < 3 || vertices.GetDataPtr() == nullptr)
    {
        fail();
        return;
    }
    const uint32_t vertexCount = vertices.GetVertexCount();
    const MeshPositionReader positions{vertices.GetDataPtr() + vertices.GetStream(position.stream).offset + position.offset,
                                       vertices.GetStream(position.stream).stride};

    size_t written = 0;
    // Counts used sub-meshes only. When just sub-mesh 2 is used its ordinal is 0, and
    // FillSubMeshColors has to skip by the same rule to fill the matching entry.
    int32_t ordinal = 0;
    dynamic_array<uint32_t> converted(kMemTempAlloc);
    for (uint32_t s = 0; s < subMeshCount; ++s)
    {
        if (!used(s))
            continue;
        SubMeshIndices indices;
        // The result needs no test here, as the first pass has refused the mesh if any used
        // sub-mesh fails.
        ReadSubMeshIndices(mesh, s, indices);
        const MeshTopology topology = mesh.GetSubMesh(s).topology;
        const bool triangles = topology == kMeshTopologyTriangles || topology == kMeshTopologyTriangleStrip;
        // Strips become lists first: odd triangle windows reversed, line pairs alternating with
        // the skipped degenerate pairs still counted.
        converted.resize_uninitialized(0);
        if (topology == kMeshTopologyTriangleStrip)
        {
            bool supported = false;
            // The conversion writes through a bare pointer, so the list is sized beforehand with
            // three indices for each counted triangle.
            converted.resize_uninitialized(size_t(CountMeshElements(indices, topology, supported)) * 3);
        }
        const float sum = AddSubMeshElements(indices, topology, positions, vertexCount, ordinal, elements.data(), written, converted);
        elementWeightTotal += sum;
        verticesPerElement = triangles ? 3 : 2;
        ++ordinal;
    }
    // Cuts off the slots reserved for elements that were dropped; they were never initialised.
    elements.resize_uninitialized(written);
    // PlaceMeshShape compares this with the emission's data and places nothing when that has fewer
    // vertices, since the stored indices could then lie past its end.
    elementVertexCount = vertexCount;

    subMeshColors.resize_uninitialized(static_cast<size_t>(ordinal));
    std::fill(subMeshColors.begin(), subMeshColors.end(), kMeshSourceWhite);
    if (m_UseMeshColors)
        FillSubMeshColors();

    // Puts the heaviest elements first, so a forward walk from element 0 tends to end early.
    // Elements of different sub-meshes mix here, which is why each carries its colour index.
    std::sort(elements.begin(), elements.end(), [](const MeshElement& a, const MeshElement& b) { return a.weight > b.weight; });
    // The running sums in the order a forward walk adds them.
    elementCumulative.resize_uninitialized(elements.size());
    float running = 0.0f;
    // Weights 4, 3, 2, 1 give 4, 7, 9, 10. Areas and lengths are not negative, so the sums never
    // fall, as the binary search in PickElementByWeight requires.
    for (size_t k = 0; k < elements.size(); ++k)
        elementCumulative[k] = running += elements[k].weight;
    elementBackwardSums.resize_uninitialized(0);
    // PickElementByWeight uses the stored sums only when this table is as long as elementLookup,
    // so in vertex mode both have to end up empty.
    elementLookupLow.resize_uninitialized(0);

    if (placementMode == kMeshPlacementVertex)
    {
        // A later switch to Edge or Triangle does not rebuild: an empty lookup walks from
        // element 0 instead of indexing with one from an older, larger table.
        elementLookup.resize_uninitialized(0);
        return;
    }
    BuildElementLookup(elements, elementWeightTotal, elementLookup, elementBackwardSums, elementLookupLow);
}

// Called by the build and again by BeginMeshEmission, so a changed material colour shows without a
// rebuild of the elements.
void ShapeModule::FillSubMeshColors()
{
    if (!m_UseMeshColors || subMeshColors.empty() || cachedMesh == nullptr)
        return;
    // Stays null for a plain mesh source, whose entries then all become white.
    Renderer* renderer = nullptr;
    if (type == kShapeMeshRendererSource)
        renderer = m_MeshRenderer.Get();
    else if (type == kShapeSkinnedMeshRendererSource)
        renderer = m_SkinnedMeshRenderer.Get();
    const uint32_t subMeshCount = cachedMesh->GetSubMeshCount();
    size_t k = 0;
    for (uint32_t j = 0; j < subMeshCount && k < subMeshColors.size(); ++j)
    {
        if (m_UseMeshMaterialIndex && static_cast<int32_t>(j) != m_MeshMaterialIndex)
            continue;
        // k moves only for used sub-meshes, while j remains the sub-mesh's number in the mesh and
        // picks the material below.
        ColorRGBA32& entry = subMeshColors[k++];
        Material* material = nullptr;
        // A sub-mesh beyond the renderer's materials gets no material and therefore white.
        if (IsMeshRendererSourceType(type) && renderer != nullptr && static_cast<int32_t>(j) < renderer->GetMaterialCount())
            material = PPtr<Material>::FromInstanceID(renderer->GetMaterialID(static_cast<int32_t>(j))).Get();
        if (material == nullptr)
        {
            entry = kMeshSourceWhite;
            continue;
        }
        // _Color wins when a material has both properties.
        if (material->HasProperty(s_ColorName))
            entry = ColorRGBA32(material->GetColor(s_ColorName));
        else if (material->HasProperty(s_TintColorName))
            entry = ColorRGBA32(material->GetColor(s_TintColorName));
    }
}

// Takes what one emission reads and must be paired with EndMeshEmission. A second call while mesh
// data is held returns at once and keeps the first call's data and pose.
void ShapeModule::BeginMeshEmission(const Matrix4x4f& worldToLocal)
{
    if (!IsMeshType() || meshData != nullptr)
        return;
    // True while the tables still fit the source: the component names the same mesh, and the three
    // settings equal those last recorded.
    bool current = false;
    if (type == kShapeMeshRendererSource)
    {
        MeshRenderer* renderer = m_MeshRenderer.Get();
        current = renderer != nullptr && cachedMesh != nullptr && PPtr<Mesh>::FromInstanceID(renderer->GetMeshID()).Get() == cachedMesh;
    }
    else if (type == kShapeSkinnedMeshRendererSource)
    {
        SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.Get();
        current = renderer != nullptr && cachedMesh != nullptr && renderer->GetMesh() == cachedMesh;
    }
    else
    {
        current = cachedMesh != nullptr && m_Mesh.Get() == cachedMesh;
    }
    current = current && m_UseMeshMaterialIndex == cachedUseMeshMaterialIndex && m_MeshMaterialIndex == cachedMeshMaterialIndex &&
              m_UseMeshColors == cachedUseMeshColors;
    if (!current)
    {
        // Dropping the mesh sends control into ResolveMeshSource below, which rebuilds the tables
        // for the settings recorded here.
        cachedMesh = nullptr;
        sourceBounds = AABB();
        cachedUseMeshMaterialIndex = m_UseMeshMaterialIndex;
        cachedMeshMaterialIndex = m_MeshMaterialIndex;
        cachedUseMeshColors = m_UseMeshColors;
    }
    if (cachedMesh == nullptr)
        ResolveMeshSource();
    if (cachedMesh != nullptr)
    {
        // Held until EndMeshEmission, so all placements of one emission read the same vertex data.
        meshData = cachedMesh->AcquireSharedData();
        FillSubMeshColors();
    }
    if (type == kShapeSkinnedMeshRendererSource)
    {
        if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.Get())
        {
            skinningRecord = renderer->CreateSkinningRecordForSampling(worldToLocal);
            // Blend-shape normal deltas apply when the mesh has normals to move; a skin shorter
            // than the vertices (damaged data) is not read.
            if (skinningRecord != nullptr && meshData != nullptr)
            {
                skinningRecord->hasNormals = meshData->vertexData.HasChannel(kShaderChannelNormal) ? 1 : 0;
                // Without influences SkinCorners still applies blend shapes but returns before the
                // bone matrices.
                if (meshData->skin.size() < meshData->vertexData.GetVertexCount())
                    skinningRecord->boneInfluences = nullptr;
            }
        }
    }
    // Vertex placement picks elements evenly and needs no weight. For the other modes a total of 0
    // makes each target 0, and PickElementByWeight then returns element 0 for all particles.
    if (elementWeightTotal == 0.0f && placementMode != kMeshPlacementVertex)
    {
        const Object* owner = meshUserLink.user;
        MORIX_LOG_WARNING_OBJECT(owner != nullptr ? owner->GetInstanceID() : 0,
                                 "Particle System is trying to spawn on a mesh with zero surface area");
    }
}

// May be called repeatedly, as the destructor and ResetMeshSourceState do, because each pointer is
// cleared once released. Clearing meshData is also what lets the next BeginMeshEmission proceed.
void ShapeModule::EndMeshEmission()
{
    if (meshData != nullptr)
    {
        ReleaseMeshSharedData(meshData);
        meshData = nullptr;
    }
    if (skinningRecord != nullptr)
    {
        SkinningRecord::Release(skinningRecord);
        skinningRecord = nullptr;
    }
}
} // namespace morix
