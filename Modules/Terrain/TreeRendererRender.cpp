// The per-camera work of the tree renderer: the cell cull that sorts every mesh tree into mesh,
// billboard or nothing, the billboard meshes (cached per far cell, or built per frame for the
// trees of cells that straddle the billboard distance), and the mesh trees' shader values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/PerlinNoise.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Modules/Terrain/TreeCells.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeImposters.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Modules/Wind/WindManager.h"

namespace morix
{
namespace
{
// The mask fixes the vertex layout that BillboardVertex mirrors, so a channel added or removed
// here needs the matching change in the struct.
constexpr uint32_t kBillboardChannels =
    kShaderChannelMaskVertex | kShaderChannelMaskColor | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);

// One corner of a billboard, written straight into the mesh's vertex memory. Position takes 12
// bytes, colour 4 and the two coordinate pairs 8 each, 32 in all; BuildBillboardMesh compares this
// size with the mesh's own vertex size before it writes.
struct BillboardVertex
{
    float position[3];
    uint8_t color[4];
    float uv0[2];
    float uv1[2];
};
static_assert(sizeof(BillboardVertex) == 32);

// The product of tint and lightmap is converted to linear, not each factor. Alpha is not a colour
// intensity and stays unconverted in both colour spaces. In gamma space, colour 255 with light 128
// gives 0.502 and rounds back to 128.
uint8_t BillboardColorByte(uint8_t color, uint8_t light, bool linear, bool alpha)
{
    float value = (static_cast<float>(color) / 255.0f) * (static_cast<float>(light) / 255.0f);
    if (linear && !alpha)
        value = GammaToLinearSpace(value);
    value = std::clamp(value, 0.0f, 1.0f);
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

// Copies the packed colour in memory order; callers treat byte 3 as alpha.
void ColorBytes(uint32_t packed, uint8_t out[4]) { std::memcpy(out, &packed, 4); }

// Returns null when the object cannot be produced, so callers test the result. The caller owns the
// mesh and frees it with Object::Delete; the hide flags keep it out of saved data.
Mesh* MakeTreeMesh(const char* name)
{
    Object* object = ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (object == nullptr)
        return nullptr;
    auto* mesh = static_cast<Mesh*>(object);
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeModeClone);
    mesh->SetHideFlags(kHideFlagsHiddenAndNotSaved);
    if (name != nullptr)
        mesh->SetName(name);
    return mesh;
}

// The pointer refers into the database's prototype array, so it must not be kept across a change
// to that array. An index that is negative or past the end gives null, which callers take as a
// tree to skip.
const TreePrototypeData* RenderPrototypeOf(const TreeDatabase& database, const TreeInstance& instance)
{
    const dynamic_array<TreePrototypeData>& prototypes = database.GetPrototypeData();
    return instance.index >= 0 && static_cast<size_t>(instance.index) < prototypes.size() ? &prototypes[static_cast<size_t>(instance.index)]
                                                                                          : nullptr;
}

// The two triangles (0, 1, 2), (2, 1, 3) of each tree's corners, in list order.
template<class Index>
void WriteQuadIndices(dynamic_array<Index>& out, size_t n)
{
    out.resize_uninitialized(6 * n);
    Index* p = out.data();
    for (size_t k = 0; k < n; ++k, p += 6)
    {
        // Tree k owns vertices 4k to 4k+3, so tree 1 yields 4, 5, 6, 6, 5, 7. The cast is lossless
        // only while 4n-1 fits the index type, which the caller ensures by choosing the width.
        const Index c = static_cast<Index>(4 * k);
        p[0] = c;
        p[1] = static_cast<Index>(c + 1);
        p[2] = static_cast<Index>(c + 2);
        p[3] = static_cast<Index>(c + 2);
        p[4] = static_cast<Index>(c + 1);
        p[5] = static_cast<Index>(c + 3);
    }
}

// One column of the matrix as a direction; w is free to carry an unrelated scalar to the shader.
Vector4f Column(const Matrix4x4f& m, int c, float w) { return Vector4f(m.Get(0, c), m.Get(1, c), m.Get(2, c), w); }
} // namespace

// Combines two rotations: a small noise-driven sway scaled by wind.w, and a steady lean scaled by
// the horizontal wind strength. Both grow with bend, so a bend of 0 leaves the tree upright.
TreeBend ComputeTreeBend(const AABB& box, float bend, float time)
{
    TreeBend out;
    out.wind = WindManager::GetInstance().ComputeWindForce(box);
    const Vector4f& wind = out.wind;
    // Treating a tiny horizontal wind as none avoids dividing by a length near zero when the lean
    // axis is normalised below.
    float len = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    if (len <= 1e-5f)
        len = 0.0f;
    const Vector3f& c = box.GetCenter();
    // The box centre enters the noise as well as the time, so trees at different places sway out
    // of step under the same wind.
    const float nz = PerlinNoise2D(0.22f * c.z - 4.3f * time, 9.005f * c.z) + 0.69f;
    const float nx = PerlinNoise2D(0.22f * c.x - 4.7f * time, 9.005f * c.x) + 0.69f;
    // Converts degrees to radians. With bend 1, wind.w 1 and nx and nz both at 1.483, the sway is
    // 0.7 degrees about x and 0.5 degrees about z.
    const float s = 0.017453292f * bend * wind.w;
    const Quaternionf q1 = EulerToQuaternion(Vector3f(0.7f * nx / 1.483f * s, 0.0f, 0.5f * nz / 1.483f * s), kOrderZXY);
    Quaternionf q2 = Quaternionf::identity();
    // The axis is horizontal and perpendicular to the wind, which tips the top downwind: wind
    // along +x gives axis (0, 0, -1), turning up towards +x. The angle is 7 degrees per unit of
    // bend times wind length.
    if (len != 0.0f)
        q2 = AxisAngleToQuaternion(Vector3f(wind.z / len, 0.0f, -wind.x / len), bend * 7.0f * 0.017453292f * len);
    out.matrix.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), q2 * q1, Vector3f(1.0f, 1.0f, 1.0f));
    return out;
}

void ComputeTreeLightArrays(const TreeRenderLights& lights, Vector4f directions[4], Vector4f colors[4])
{
    // n counts filled slots, not lights visited, so a null entry uses none up: for null, A, B the
    // slots 0 and 1 hold A and B.
    int n = 0;
    for (size_t i = 0; i < lights.count && n < 4; ++i)
    {
        const Light* light = lights.lights != nullptr ? lights.lights[i] : nullptr;
        if (light == nullptr)
            continue;
        const Transform* transform = light->GetGameObject().QueryTransform();
        const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
        const Vector3f d = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
        // The light's forward axis is negated, so the stored vector points from the tree back
        // towards the light.
        directions[n] = Vector4f(-d.x, -d.y, -d.z, 0.0f);
        const ColorRGBA& color = light->GetLightData().finalColor;
        colors[n] = Vector4f(color.r, color.g, color.b, color.a);
        ++n;
    }
    // Unused slots are zeroed because the output arrays may arrive uninitialised, as they do from
    // SetTreeLightGlobals.
    for (; n < 4; ++n)
        directions[n] = colors[n] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void SetTreeLightGlobals(const TreeRenderLights& lights)
{
    Vector4f directions[4], colors[4];
    ComputeTreeLightArrays(lights, directions, colors);
    ShaderPropertyStore* global = GetGlobalShaderPropertyStore();
    if (global == nullptr)
        return;
    static const FastPropertyName kDirections("_TerrainTreeLightDirections");
    static const FastPropertyName kColors("_TerrainTreeLightColors");
    // All four elements are written every time, so lights of an earlier camera do not linger when
    // fewer are passed now.
    global->SetFloatArray(kDirections.GetId(), kShaderPropertyVector, directions, 4);
    global->SetFloatArray(kColors.GetId(), kShaderPropertyVector, colors, 4);
}

void DrawTreeMesh(Mesh* mesh, const Material* material, int32_t layer, uint64_t sceneCullingMask, InstanceID cameraID,
                  const ShaderPropertyStore& properties)
{
    // The matrix is identity because the billboard vertices are already in world space. A null
    // material is passed on as instance ID 0.
    MeshIntermediateRenderer* renderer =
        CreateMeshIntermediateRenderer(Matrix4x4f::identity, mesh, material != nullptr ? material->GetInstanceID() : 0,
                                       static_cast<uint32_t>(layer), kShadowCastingOn, true, 0, sceneCullingMask, cameraID);
    if (renderer != nullptr)
        renderer->CopyPropertyBlock(properties);
}

// Vertices follow the order of the list, four per entry. All four corners of a tree store the same
// world position and carry their offsets in uv1, so the quad has no area until the offsets are
// applied.
void TreeRenderer::BuildBillboardMesh(Mesh& mesh, const dynamic_array<uint64_t>& list, bool writeIndices,
                                      const TreeImposters* imposter) const
{
    if (m_Database == nullptr)
        return;
    const size_t n = list.size();
    mesh.ResizeVertices(static_cast<uint32_t>(4 * n), kBillboardChannels);
    VertexData& data = mesh.GetSharedDataForWrite().vertexData;
    auto* out = reinterpret_cast<BillboardVertex*>(data.GetDataPtr());
    // An empty list may legitimately have no vertex memory and carries on, ending with zero-sized
    // bounds and no triangles. With trees to write, missing memory or another vertex size stops
    // here before anything is overrun.
    if (n != 0 && (out == nullptr || data.GetVertexSize() != sizeof(BillboardVertex)))
        return;
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    Vector3f lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    for (size_t k = 0; k < n; ++k)
    {
        BillboardVertex* v = out + 4 * k;
        const TreeInstance* instance = list[k] < instances.size() ? &instances[static_cast<size_t>(list[k])] : nullptr;
        const TreePrototypeData* p = instance != nullptr ? RenderPrototypeOf(*m_Database, *instance) : nullptr;
        if (p == nullptr)
        {
            // An entry that does not resolve still keeps its four slots, since tree k is found at
            // vertex 4k. Zeroed corners coincide, so its triangles cover nothing.
            std::memset(static_cast<void*>(v), 0, 4 * sizeof(BillboardVertex));
            continue;
        }
        const Vector3f position = GetWorldPosition(*instance);
        uint8_t c[4], l[4], rgba[4];
        ColorBytes(instance->color, c);
        ColorBytes(instance->lightmapColor, l);
        for (int j = 0; j < 4; ++j)
            rgba[j] = BillboardColorByte(c[j], l[j], linear, j == 3);
        const float h = p->billboardHeight, t = p->billboardTop, w = p->billboardWidth;
        const float ws = instance->widthScale * p->prefabScale.x, hs = instance->heightScale * p->prefabScale.y;
        // Pads a wide tree's card to a square above and below. With h 4, t 3.5, w 6 and scales of
        // 1, pad is 1, D is 1.5 and U is 4.5: the card is 6 high, as wide as 2W. A tree taller
        // than wide gets no padding.
        const float pad = std::max(0.0f, (w - h) / 2.0f);
        const float W = 0.5f * ws * w, D = (h - t + pad) * hs, U = (t + pad) * hs, Q = 0.5f * ws * std::max(h, w);
        Rectf r(0.0f, 0.0f, 0.0f, 0.0f);
        // Without an imposter, or for a prototype with no area in it, the rectangle stays empty
        // and all corners share one texture column.
        if (imposter != nullptr && static_cast<size_t>(instance->index) < imposter->GetAreas().size())
            r = imposter->GetAreas()[static_cast<size_t>(instance->index)];
        // Corner order is lower left, lower right, upper left, upper right; WriteQuadIndices
        // depends on it. Only the horizontal texture coordinate comes from the imposter's area:
        // uv0[1] holds a signed half size, not a texture coordinate.
        const float us[4] = {r.x, r.x + r.width, r.x, r.x + r.width};
        const float qs[4] = {-Q, -Q, Q, Q};
        const float ox[4] = {-W, W, -W, W};
        const float oy[4] = {-D, -D, U, U};
        for (int j = 0; j < 4; ++j)
        {
            v[j].position[0] = position.x;
            v[j].position[1] = position.y;
            v[j].position[2] = position.z;
            std::memcpy(v[j].color, rgba, 4);
            v[j].uv0[0] = us[j];
            v[j].uv0[1] = qs[j];
            v[j].uv1[0] = ox[j];
            v[j].uv1[1] = oy[j];
        }
        // Bounds have to be computed from the sizes, as the stored positions are single points. W
        // is used on both horizontal axes so that the box holds whichever way the card is turned.
        const AABB box(Vector3f(position.x, position.y + (t - 0.5f * h) * hs, position.z), Vector3f(W, 0.5f * h * hs, W));
        const Vector3f bmin = box.GetMin(), bmax = box.GetMax();
        lo = k == 0 ? bmin : Vector3f(std::min(lo.x, bmin.x), std::min(lo.y, bmin.y), std::min(lo.z, bmin.z));
        hi = k == 0 ? bmax : Vector3f(std::max(hi.x, bmax.x), std::max(hi.y, bmax.y), std::max(hi.z, bmax.z));
    }
    mesh.SetBounds(AABB(0.5f * (lo + hi), 0.5f * (hi - lo)));
    mesh.MarkModified(kBillboardChannels, false);
    if (!writeIndices)
        return;
    // The largest index is 4n-1, so 16384 trees end at 65535 and still fit 16 bits; one tree more
    // needs 32.
    const bool wide = 4 * n > 65536;
    dynamic_array<uint32_t> wideIndices(kMemTempAlloc);
    dynamic_array<uint16_t> narrowIndices(kMemTempAlloc);
    if (wide)
        WriteQuadIndices(wideIndices, n);
    else
        WriteQuadIndices(narrowIndices, n);
    SetBillboardIndices(mesh, wide ? static_cast<const void*>(wideIndices.data()) : narrowIndices.data(), static_cast<uint32_t>(6 * n),
                        wide);
}

// State 0 means no usable mesh, -1 a mesh left from the last frame, and 1 a batch in use this
// frame. Only state 0 builds; a cell at -1 is merely promoted, which is what makes the cache pay
// off.
void TreeRenderer::ActivateCellBatch(TreeCell& cell, const TreeImposters* imposter)
{
    if (cell.batchState == 0)
    {
        if (cell.batchMesh != nullptr)
            Object::Delete(cell.batchMesh);
        cell.batchMesh = MakeTreeMesh("tree billboard");
        // No indices are written here, as the triangle order depends on the view zone. Resetting
        // sortedZone below makes WalkCell sort the new mesh before it is drawn.
        if (cell.batchMesh != nullptr)
            BuildBillboardMesh(*cell.batchMesh, cell.instances, false, imposter);
        cell.sortedZone = -1;
    }
    cell.batchState = 1;
    m_ActiveBatches.push_back(&cell);
}

// Visits the cells through m_ActiveBatches, so the listed pointers must still be valid: call it
// before the cells themselves are destroyed. The state check keeps a cell that was already
// released from being handled again. The per-frame mesh goes too, and Render makes it anew when
// needed.
void TreeRenderer::DestroyBillboardBatches()
{
    for (TreeCell* cell : m_ActiveBatches)
    {
        if (cell->batchState == 0)
            continue;
        if (cell->batchMesh != nullptr)
            Object::Delete(cell->batchMesh);
        cell->batchMesh = nullptr;
        cell->batchState = 0;
    }
    m_ActiveBatches.clear();
    if (m_BillboardMesh != nullptr)
        Object::Delete(m_BillboardMesh);
    m_BillboardMesh = nullptr;
}

// The axes come from the imposter's camera, not the viewing one, so the cards face the way their
// pictures were taken. Render therefore calls UpdateImposters first.
void TreeRenderer::SetBillboardProperties(const TreeRenderCamera& camera, float treeDistanceSquared)
{
    static const FastPropertyName kRight("_TreeBillboardCameraRight");
    static const FastPropertyName kUp("_TreeBillboardCameraUp");
    static const FastPropertyName kFront("_TreeBillboardCameraFront");
    static const FastPropertyName kPos("_TreeBillboardCameraPos");
    static const FastPropertyName kDistances("_TreeBillboardDistances");
    // Without an imposter both factors stay 0 and the axes are the identity.
    float view = 0.0f, squash = 0.0f;
    Matrix4x4f axes = Matrix4x4f::identity;
    if (m_Imposter != nullptr)
    {
        TreeImposters::GetBillboardFadeFactors(*m_Imposter, view, squash);
        if (Camera* imposterCamera = m_Imposter->GetCamera())
            imposterCamera->GetCameraToWorldMatrix(axes);
    }
    m_BillboardProperties.Clear(true);
    m_BillboardProperties.Reserve(5);
    m_BillboardProperties.SetVector(kRight.GetId(), Column(axes, 0, 0.0f), kShaderPropertyFlagsNone);
    // The spare w components carry the fade factors: squash travels with the up axis and view with
    // the camera position.
    m_BillboardProperties.SetVector(kUp.GetId(), Column(axes, 1, squash), kShaderPropertyFlagsNone);
    m_BillboardProperties.SetVector(kFront.GetId(), Column(axes, 2, 0.0f), kShaderPropertyFlagsNone);
    m_BillboardProperties.SetVector(kPos.GetId(), Vector4f(camera.position.x, camera.position.y, camera.position.z, view),
                                    kShaderPropertyFlagsNone);
    m_BillboardProperties.SetVector(kDistances.GetId(), Vector4f(treeDistanceSquared, 0.0f, 0.0f, 0.0f), kShaderPropertyFlagsNone);
    // The hash is taken after the last value, since it has to match the final contents.
    m_BillboardProperties.ComputeHash();
}

bool TreeRenderer::BeginRender(const TreeRenderCamera& camera, int32_t layer, Plane planes[6])
{
    if (m_Database == nullptr)
        return false;
    // Preparation comes before the root cell is read below, so the walk sees the cells as that
    // step leaves them.
    PrepareForRender();
    UpdateLODSettings(layer);
    m_NodeOwner.layer = layer;
    ExtractFrustumPlanes(camera.worldToClip, planes);
    if (m_RootCell == nullptr)
    {
        // With no cells the lists still have to be emptied, or a later step would use the trees of
        // an earlier camera.
        m_VisibleMeshTrees.clear();
        m_VisibleMeshTrees.shrink_to_fit();
        m_LastBillboards.clear();
        return false;
    }
    const int32_t space = GetActiveColorSpace();
    if (space != m_ColorSpace)
    {
        // Vertex colours depend on the colour space: every cached batch is rebuilt.
        m_ColorSpace = space;
        DestroyBillboardBatches();
    }
    return true;
}

// A mark-and-sweep over the cached batches: those of the last pass are marked -1, the cull
// promotes the ones it reaches back to 1, and whatever is still -1 loses its mesh. A far cell that
// leaves the view is thus rebuilt when it returns.
void TreeRenderer::CullAndRecycle(const Plane* planes, const Vector3f& cameraPosition, float b2, float t2)
{
    // A copy is needed because the cull refills m_ActiveBatches while the old list must survive
    // for the sweep.
    dynamic_array<TreeCell*> previous(kMemTempAlloc);
    previous.assign(m_ActiveBatches.begin(), m_ActiveBatches.end());
    for (TreeCell* cell : previous)
        if (cell->batchState == 1)
            cell->batchState = -1;
    m_ActiveBatches.clear();
    m_VisibleMeshTrees.clear();
    m_LastBillboards.clear();
    CullCell(m_RootCell, planes, m_LastBillboards, cameraPosition, b2, t2);
    for (TreeCell* cell : previous)
    {
        if (cell->batchState != -1)
            continue;
        if (cell->batchMesh != nullptr)
            Object::Delete(cell->batchMesh);
        cell->batchMesh = nullptr;
        cell->batchState = 0;
    }
}

void TreeRenderer::Render(const TreeRenderCamera& camera, const TreeRenderLights& lights, int32_t layer, float treeDistance,
                          float billboardDistance, float crossFadeLength)
{
    Plane planes[kFrustumPlaneCount];
    if (!BeginRender(camera, layer, planes))
        return;
    // S is where the fade starts and S+L where billboards take over, never beyond the tree
    // distance. Distances 2000 and 50 with a fade of 5 give S 50, L 5 and b2 3025. A tree distance
    // of 50 with billboards at 80 gives S 50, L 0.
    const float S = std::min(treeDistance, billboardDistance);
    const float L = crossFadeLength < 0.0f ? 0.0f : std::min(treeDistance - S, crossFadeLength);
    const float t2 = treeDistance * treeDistance, b2 = (S + L) * (S + L);
    CullAndRecycle(planes, camera.position, b2, t2);

    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    // Farthest first, so that nearer billboards are drawn over farther ones. The indices need no
    // check here because CullCell lists only those inside the instance array, and it has just
    // refreshed their distances.
    std::sort(m_LastBillboards.begin(), m_LastBillboards.end(), [&](uint64_t a, uint64_t b) {
        return instances[static_cast<size_t>(a)].temporaryDistance > instances[static_cast<size_t>(b)].temporaryDistance;
    });
    SetTreeLightGlobals(lights);
    // The update is tested before the material, so the imposters are refreshed even without one.
    // The texture is bound again only when the update reports a change.
    if (m_Imposter != nullptr && m_Imposter->UpdateImposters(camera.angleX, camera.angleY) && m_BillboardMaterial != nullptr)
    {
        static const FastPropertyName kMainTex("_MainTex");
        if (m_BillboardMaterial->HasProperty(kMainTex))
            m_BillboardMaterial->SetTexture(kMainTex, m_Imposter->GetTexture());
    }
    SetBillboardProperties(camera, t2);
    // Batches are drawn in the order the walk activated them, already far to near by cell, and
    // before the single billboards, which come from nearer leaves.
    for (TreeCell* cell : m_ActiveBatches)
        DrawTreeMesh(cell->batchMesh, m_BillboardMaterial, layer, camera.sceneCullingMask, camera.cameraInstanceID, m_BillboardProperties);
    if (!m_LastBillboards.empty())
    {
        // The mesh is created once and refilled each frame. If creation fails, these billboards
        // are left out and the next render tries again.
        if (m_BillboardMesh == nullptr && (m_BillboardMesh = MakeTreeMesh(nullptr)) != nullptr)
            m_BillboardMesh->MarkDynamic();
        if (m_BillboardMesh != nullptr)
        {
            BuildBillboardMesh(*m_BillboardMesh, m_LastBillboards, true, m_Imposter);
            DrawTreeMesh(m_BillboardMesh, m_BillboardMaterial, layer, camera.sceneCullingMask, camera.cameraInstanceID,
                         m_BillboardProperties);
        }
    }
    // Passing b2 as the maximum distance limits the mesh trees to those inside the billboard
    // distance, fade band included.
    UpdateMeshTreeProperties(true, true, false, camera.forward, L, S, b2, 0.0f);
}

bool TreeRenderer::WalkCell(TreeCell* cell, const Plane* planes, dynamic_array<uint64_t>& billboards, const Vector3f& cameraPosition, float b2,
                            float t2, const TreeImposters* imposter)
{
    if (cell == nullptr)
        return false;
    // The distance is horizontal and measured to the box, so camera height does not matter and a
    // cell is dropped only when its nearest point is out of range.
    const float d2 = BoxDistanceSqXZ(cameraPosition, cell->boundsMin, cell->boundsMax);
    if (d2 > t2)
        return false;
    if (!cell->IsLeaf())
    {
        // Visiting the far child first leaves m_ActiveBatches ordered back to front; Render does
        // not sort the batches itself.
        const bool inFront = Dot(cell->splitNormal, cameraPosition) + cell->splitDistance > 0.0f;
        // The child on the far side of the plane first.
        CullCell(inFront ? cell->back : cell->front, planes, billboards, cameraPosition, b2, t2);
        CullCell(inFront ? cell->front : cell->back, planes, billboards, cameraPosition, b2, t2);
        return false;
    }
    if (d2 > b2)
    {
        const AABB box(0.5f * (cell->boundsMin + cell->boundsMax), 0.5f * (cell->boundsMax - cell->boundsMin));
        // A leaf out of view returns before activation, so its batch stays at -1 and
        // CullAndRecycle frees it.
        if (!IntersectAABBFrustum(box, planes))
            return false;
        cell->currentZone = TreeViewZone(cameraPosition, cell->boundsMin, cell->boundsMax);
        // Activation must precede the comparison: a rebuilt mesh has its sortedZone reset there
        // and needs sorting even if the camera stayed in the same zone. A reused mesh is sorted
        // again only when the zone changes.
        ActivateCellBatch(*cell, imposter);
        if (cell->currentZone != cell->sortedZone)
        {
            cell->sortedZone = cell->currentZone;
            cell->SortBillboards(cell->currentZone);
        }
        return false;
    }
    return true;
}

// Handles leaves near enough to hold both meshes and billboards, deciding per tree. Inner cells
// and far leaves are finished inside WalkCell, which calls back here for the children.
void TreeRenderer::CullCell(TreeCell* cell, const Plane* planes, dynamic_array<uint64_t>& billboards, const Vector3f& cameraPosition,
                            float b2, float t2)
{
    if (!WalkCell(cell, planes, billboards, cameraPosition, b2, t2, m_Imposter))
        return;
    dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    for (uint64_t index : cell->instances)
    {
        if (index >= instances.size())
            continue;
        TreeInstance& instance = instances[static_cast<size_t>(index)];
        const TreePrototypeData* prototype = RenderPrototypeOf(*m_Database, instance);
        if (prototype == nullptr)
            continue;
        const Vector3f position = GetWorldPosition(instance);
        const float dx = position.x - cameraPosition.x, dz = position.z - cameraPosition.z;
        const float dist2 = dx * dx + dz * dz;
        // Stored before the range test and read twice later: by Render to order the billboards and
        // by UpdateMeshTreeProperties to filter and fade the meshes.
        instance.temporaryDistance = dist2;
        if (dist2 >= t2)
            continue;
        const AABB placed = TreePlacedBounds(*prototype, instance, position);
        // The else branch also receives far trees outside the frustum. They do not end up as
        // meshes, because UpdateMeshTreeProperties drops distances that are not below its maximum.
        // Near trees are kept even out of view, leaving that test to scene culling.
        if (dist2 >= b2 && IntersectAABBFrustum(placed, planes))
            billboards.push_back(index);
        else
            m_VisibleMeshTrees.push_back(index);
    }
}

// First shrinks m_VisibleMeshTrees to the trees that own a node and lie within range, then writes
// shader values and shadow state to each. It relies on the distances CullCell stored and must run
// before CollectSceneNodes copies the scene nodes.
void TreeRenderer::UpdateMeshTreeProperties(bool crossFade, bool useSquash, bool alphaFade, const Vector3f& squashNormal, float L, float S,
                                            float maxDistanceSquared, float fadeStart)
{
    const TimeManager* time = TimeManagerInstance();
    const float now = time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
    static const FastPropertyName kBend("_TerrainEngineBendTree");
    static const FastPropertyName kColor("_TreeInstanceColor");
    static const FastPropertyName kScale("_TreeInstanceScale");
    static const FastPropertyName kNormal("_SquashPlaneNormal");
    static const FastPropertyName kSquash("_SquashAmount");
    static const FastPropertyName kWind("_Wind");
    // Without an imposter, or when squashing is not asked for, the scale stays 1 and the half
    // width below is passed on unchanged.
    float squashScale = 1.0f;
    if (useSquash && m_Imposter != nullptr)
    {
        float view = 0.0f;
        TreeImposters::GetBillboardFadeFactors(*m_Imposter, view, squashScale);
    }
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    size_t kept = 0;
    for (uint64_t index : m_VisibleMeshTrees)
    {
        if (index >= m_InstanceNode.size() || m_InstanceNode[static_cast<size_t>(index)] == -1 || index >= instances.size() ||
            !(instances[static_cast<size_t>(index)].temporaryDistance < maxDistanceSquared))
            continue;
        // Compacts in place: kept never passes the read position, so no unread entry is
        // overwritten, and the order survives.
        m_VisibleMeshTrees[kept++] = index;
    }
    m_VisibleMeshTrees.resize_uninitialized(kept);
    for (uint64_t index : m_VisibleMeshTrees)
    {
        const TreeInstance& instance = instances[static_cast<size_t>(index)];
        const TreePrototypeData* p = RenderPrototypeOf(*m_Database, instance);
        const size_t nodeIndex = static_cast<size_t>(m_InstanceNode[static_cast<size_t>(index)]);
        if (p == nullptr || nodeIndex >= m_MeshTreeNodes.size())
            continue;
        SceneNode& scene = m_MeshTreeNodes[nodeIndex];
        auto* node = static_cast<TreeNode*>(scene.renderer);
        const float dist = std::sqrt(instance.temporaryDistance);
        float fade = 1.0f;
        // A band of practically zero length would divide by zero, so the tree then stays at full
        // fade.
        if (crossFade && std::fabs(L) > 1e-6f)
        {
            // Smoothstep from 1 at S to 0 at S+L. With S 50 and L 5, a tree at 51.25 has x 0.75
            // and fade 0.84375.
            const float x = std::clamp((S + L - dist) / L, 0.0f, 1.0f);
            fade = 3.0f * x * x - 2.0f * x * x * x;
        }
        const bool opaque = fade >= 1.0f;
        const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
        const AABB box(GetWorldPosition(instance), Scale(p->localBounds.GetExtent(), scale));
        uint8_t c[4], l[4];
        ColorBytes(instance.color, c);
        ColorBytes(instance.lightmapColor, l);
        float rgb[3];
        // Integer tint where adding 1 lets a lightmap of 255 return the colour exactly: 256 × 200
        // >> 8 is 200, while a lightmap of 127 gives 100.
        for (int j = 0; j < 3; ++j)
            rgb[j] = static_cast<float>(((static_cast<uint32_t>(l[j]) + 1u) * c[j]) >> 8) / 255.0f;
        float alpha = 1.0f;
        if (alphaFade)
        {
            // Without a fade band the mesh is whole up to the fade start and gone from it on.
            alpha = L > 0.0f ? 1.0f - std::clamp((dist - fadeStart) / L, 0.0f, 1.0f) : (dist < fadeStart ? 1.0f : 0.0f);
        }
        // Scaling the bend by the fade calms the tree as it nears the billboard distance, so it is
        // upright when the card replaces it.
        const TreeBend bend = ComputeTreeBend(box, fade * p->bendFactor, now);
        ShaderPropertyStore* store = node->GetSharedProperties();
        if (store != nullptr)
        {
            store->Reserve(6);
            store->SetMatrix(kBend.GetId(), bend.matrix, kShaderPropertyFlagsNone);
            store->SetVector(kColor.GetId(), Vector4f(rgb[0], rgb[1], rgb[2], alpha), kShaderPropertyFlagColor);
            store->SetVector(kScale.GetId(),
                             Vector4f(p->prefabScale.x * instance.widthScale, p->prefabScale.y * instance.heightScale,
                                      p->prefabScale.z * instance.widthScale, 1.0f),
                             kShaderPropertyFlagsNone);
            // The plane's w is half the tree's scaled billboard width, reduced by the imposter's
            // squash factor.
            store->SetVector(
                kNormal.GetId(),
                Vector4f(squashNormal.x, squashNormal.y, squashNormal.z, p->billboardWidth * instance.widthScale * 0.5f * squashScale),
                kShaderPropertyFlagsNone);
            // The squash amount runs from 1 for a full mesh down to 0.04 at the end of the band,
            // flat but never zero; a fade of 0.5 gives 0.52.
            store->SetFloat(kSquash.GetId(), kShaderPropertyFlagsNone, (1.0f - fade) * 0.04f + fade);
            store->SetVector(kWind.GetId(), bend.wind, kShaderPropertyFlagsNone);
            store->ComputeHash();
        }
        // A tree that has begun to fade neither casts nor receives shadows. The casting mode is
        // kept both in the node's render data and in the flat scene node that culling receives, so
        // the two must change together.
        node->GetRenderData().SetShadowCastingMode(opaque ? kShadowCastingOn : kShadowCastingOff);
        node->GetRenderData().SetReceiveShadows(opaque);
        scene.SetShadowCastingMode(opaque ? kShadowCastingOn : kShadowCastingOff);
        scene.layer = m_NodeOwner.layer;
    }
}
} // namespace morix
