/*
 * Keeps a terrain's tree instances and prototypes, and derives from each prototype's prefab a
 * record with the bounds, scale, materials and billboard sizes needed to draw it. Instances refer
 * to prototypes by index, and the derived records sit at the same indices, so edits to the trees
 * or the prototype list run CompactTrees to clamp positions and drop instances with a bad index.
 * After a change the owner is told, so that its users can refresh. Only instances and prototypes
 * are serialized; RefreshPrototypes must run to rebuild the records, and it destroys the old
 * material copies first.
 */
#include "Modules/Terrain/TreeDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Terrain/Heightmap.h"
#include "Modules/Terrain/TerrainDataOwner.h"

namespace morix
{
namespace
{
// Each of these texts holds exactly one %s, for the prefab's name, because WarnAboutPrefab passes
// that as the only argument.
const char* const kBillboardLastLOD = "The tree %s couldn't be instanced because billboard can only appear as the last LOD.";
const char* const kOtherRendererInLOD =
    "The tree %s couldn't be instanced because one of its LODs contains renderer of type other than MeshRenderer and BillboardRenderer.";
const char* const kNoBounds = "The tree %s couldn't be instanced because bounds could not be determined.";
const char* const kNoMeshRenderer = "The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.";
const char* const kNoMaterial = "The tree %s couldn't be instanced because it has no material.";
const char* const kMissingMaterial = "The tree %s couldn't be instanced because one of the materials is missing.";
const char* const kSoftOcclusion =
    "The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.";

// Turns an instance ID into a typed pointer, or null when the ID is zero, the object can't be had,
// or it is of another class. The class test must come before the static_cast, which checks nothing
// itself; BuildPrototypeData also relies on it to tell the renderer types apart.
template<class T>
T* Resolve(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = PPtr<Object>::FromInstanceID(id).Get();
    return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

bool IsValidIndex(int32_t index, size_t count) { return index >= 0 && size_t(index) < count; }

// Takes each slot by reference so that it can be reset to null, which makes a second call over the
// same array harmless.
void DestroyCopies(dynamic_array<Material*>& copies)
{
    for (Material*& copy : copies)
    {
        if (copy != nullptr)
            DestroyObjectImmediate(copy);
        copy = nullptr;
    }
}

// A prefab's warning that ends the build of its record: its name in the text, the prefab as
// context.
void WarnAboutPrefab(const char* text, GameObject* prefab)
{
    MORIX_LOG_WARNING_OBJECT(prefab != nullptr ? prefab->GetInstanceID() : 0, text, prefab != nullptr ? prefab->GetName() : "");
}

// The renderer's material references, slot by slot, all present.
bool MaterialsPass(const Renderer& renderer, GameObject* prefab)
{
    // BuildPrototypeData later dereferences each slot's material without testing it, so a renderer
    // has to pass here before its materials are copied.
    const int32_t count = renderer.GetMaterialCount();
    if (count == 0)
    {
        WarnAboutPrefab(kNoMaterial, prefab);
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
        if (Resolve<Material>(renderer.GetMaterialID(i)) == nullptr)
        {
            WarnAboutPrefab(kMissingMaterial, prefab);
            return false;
        }
    return true;
}

// The LOD group's renderers' bounds in the group's own space, as a minimum and a maximum corner
// that stay at +/- infinity without a renderer to measure.
void LODGroupLocalBounds(const LODGroup& group, Vector3f& low, Vector3f& high)
{
    const float inf = std::numeric_limits<float>::infinity();
    low = Vector3f(inf, inf, inf);
    high = Vector3f(-inf, -inf, -inf);
    const Transform* groupTransform = group.GetGameObjectPtr() != nullptr ? group.GetGameObject().QueryTransform() : nullptr;
    if (groupTransform == nullptr)
        return;
    // Each renderer's local box goes to world space and then into the group's space, so where the
    // prefab itself stands, and how it is scaled, drops out. The prefab's scale is put back at the
    // end of BuildPrototypeData.
    const Matrix4x4f toGroup = groupTransform->GetWorldToLocalMatrix();
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers)
        {
            // Entries that don't resolve, or that lack a transform, add nothing to the box; if
            // that holds for all of them the corners stay infinite, which the caller tests for.
            Renderer* renderer = Resolve<Renderer>(entry.renderer);
            const Transform* transform =
                renderer != nullptr && renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObject().QueryTransform() : nullptr;
            if (transform == nullptr)
                continue;
            AABB inGroup;
            TransformAABB(renderer->GetLocalAABB(), toGroup * transform->GetLocalToWorldMatrix(), inGroup);
            low = Vector3f(std::min(low.x, inGroup.GetMin().x), std::min(low.y, inGroup.GetMin().y), std::min(low.z, inGroup.GetMin().z));
            high =
                Vector3f(std::max(high.x, inGroup.GetMax().x), std::max(high.y, inGroup.GetMax().y), std::max(high.z, inGroup.GetMax().z));
        }
}

bool XRDeviceActive() { return GetActiveXRDevice() != nullptr; }

Vector3f Multiply(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
} // namespace

// Only LOD group trees turn, about the y axis by instance.rotation in radians. The quaternion
// takes the half angle: a rotation of pi/2 gives y and w of about 0.707. Mesh trees get the
// identity, which TreePlacedBounds relies on for its unrotated box.
Matrix4x4f TreePrototypeData::GetInstanceMatrix(const Vector3f& worldPosition, const TreeInstance& instance) const
{
    const Vector3f scale(prefabScale.x * instance.widthScale, prefabScale.y * instance.heightScale, prefabScale.z * instance.widthScale);
    const Quaternionf rotation = kind == kTreePrototypeLODGroup
                                     ? Quaternionf(0.0f, std::sin(instance.rotation * 0.5f), 0.0f, std::cos(instance.rotation * 0.5f))
                                     : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix4x4f matrix;
    matrix.SetTRS(worldPosition, rotation, scale);
    return matrix;
}

// Scales like GetInstanceMatrix but never rotates, whatever the kind of the record.
Matrix4x4f TreePrototypeData::GetBillboardMatrix(const Vector3f& worldPosition, const TreeInstance& instance) const
{
    const Vector3f scale(prefabScale.x * instance.widthScale, prefabScale.y * instance.heightScale, prefabScale.z * instance.widthScale);
    Matrix4x4f matrix;
    matrix.SetTRS(worldPosition, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), scale);
    return matrix;
}

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}

namespace
{
// A tree's colour as stored: "ColorRGBA" of version 2, one "rgba" word whose bytes keep r, g, b,
// a order in every file.
struct StoredTreeColor
{
    static constexpr const char* kTypeName = "ColorRGBA";
    ColorRGBA32 color;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        color.Transfer(transfer);
    }
};
} // namespace

template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(rotation, "rotation");
    // The same code serves reading and writing: the current colours are copied in before the
    // transfer so that writing has them, and copied back after it so that reading takes effect. A
    // read that leaves a colour alone returns the old value.
    StoredTreeColor tint, light;
    // Byte copies: the colours are plain four-byte records (the void casts say so to GCC).
    std::memcpy(static_cast<void*>(&tint.color), &color, 4);
    std::memcpy(static_cast<void*>(&light.color), &lightmapColor, 4);
    transfer.Transfer(tint, "color");
    transfer.Transfer(light, "lightmapColor");
    std::memcpy(static_cast<void*>(&color), &tint.color, 4);
    std::memcpy(static_cast<void*>(&lightmapColor), &light.color, 4);
    transfer.Transfer(index, "index");
}

// The derived prototype records are left out on purpose of the stored data: they follow from the
// prefabs and come back through RefreshPrototypes.
template<class TransferFunction>
void TreeDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Instances, "m_TreeInstances");
    transfer.Align();
    transfer.Transfer(m_Prototypes, "m_TreePrototypes");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(TreePrototype);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(TreeInstance);
MORIX_INSTANTIATE_TRANSFER_ROUTINE(TreeDatabase);

// The owner is held by reference and must outlive the database, since heights and change notices
// go through it.
TreeDatabase::TreeDatabase(TerrainDataOwner& owner)
    : m_Owner(owner)
    , m_Prototypes(kMemTerrain)
    , m_Instances(kMemTerrain)
    , m_PrototypeData(kMemTerrain)
{
}

TreeDatabase::~TreeDatabase() = default;

// Filters the instances in place and in their old order: kept never runs ahead of k, so a write
// can't overwrite a tree not yet read. Returns only the number that drop picked; trees removed for
// a bad prototype index are logged instead of counted.
template<class Drop>
int32_t TreeDatabase::CompactTrees(const Drop& drop)
{
    const size_t count = m_Prototypes.size();
    // The removed indices as a list, sorted and made unique at the end: a flag array indexed by
    // the stored index would take gigabytes for one hostile index.
    dynamic_array<int32_t> removed(kMemTempAlloc);
    TreeInstance* trees = m_Instances.data();
    size_t kept = 0;
    int32_t dropped = 0;
    for (size_t k = 0, n = m_Instances.size(); k < n; ++k)
    {
        TreeInstance instance = trees[k];
        // Tested before the clamping, so drop sees the position as stored, just as RemoveTrees saw
        // it in its own first test.
        if (drop(instance))
        {
            ++dropped;
            continue;
        }
        // Into [0, 1]; NaN fails the comparison of the inner max and goes to 0 rather than
        // staying off the terrain.
        const auto unit = [](float c) { return std::min(1.0f, std::max(0.0f, c)); };
        instance.position = Vector3f(unit(instance.position.x), unit(instance.position.y), unit(instance.position.z));
        if (IsValidIndex(instance.index, count))
            trees[kept++] = instance;
        else if (removed.empty() || removed.back() != instance.index)
            removed.push_back(instance.index);
    }
    m_Instances.resize_uninitialized(kept);
    std::sort(removed.begin(), removed.end());
    const int32_t* last = std::unique(removed.begin(), removed.end());
    for (const int32_t* index = removed.begin(); index != last; ++index)
        MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), "Tree removed: invalid prototype %d", *index);
    return dropped;
}

// With a predicate that drops nothing, the pass is left with clamping positions and removing trees
// whose prototype doesn't exist. It sends no notice; callers do that themselves.
void TreeDatabase::ValidateTrees()
{
    CompactTrees([](const TreeInstance&) { return false; });
}

// Converts the terrain's height under the tree to the normalised scale of position.y: a surface at
// 150 on a heightmap 600 high gives 0.25.
float TreeDatabase::SurfaceHeight(const TreeInstance& instance) const
{
    const Heightmap& heightmap = m_Owner.GetHeightmap();
    const float height = heightmap.GetSize().y;
    return heightmap.GetInterpolatedHeight(instance.position.x, instance.position.z) / height;
}

void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& instance : m_Instances)
        instance.position.y = SurfaceHeight(instance);
    // Runs after the heights are set, so that the new y values are clamped as well.
    ValidateTrees();
    m_Owner.NotifyUsers(kTerrainChangedTreeInstances);
}

// The y passed in is ignored and replaced by the surface height. Since compaction keeps the order
// and the new tree's index was checked, it is still the last instance when the owner is notified,
// which is where TreeCell::InsertInstance looks for it.
bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    if (!IsValidIndex(instance.index, m_Prototypes.size()))
    {
        MORIX_LOG_ERROR("Cannot add tree instance: invalid prototype index %d", instance.index);
        return false;
    }
    m_Instances.push_back(instance);
    m_Instances.back().position.y = SurfaceHeight(m_Instances.back());
    ValidateTrees();
    m_Owner.NotifyUsers(kTerrainChangedTreeInstances);
    return true;
}

int32_t TreeDatabase::RemoveTrees(const Vector2f& position, int32_t prototypeIndex, float radius)
{
    const float squaredRadius = radius * radius;
    const auto removes = [&](const TreeInstance& instance) {
        const float dx = position.x - instance.position.x, dz = position.y - instance.position.z;
        // The negated test counts a tree exactly on the circle as inside, and also removes one
        // whose distance is NaN, as every comparison with NaN is false.
        return (prototypeIndex == -1 || prototypeIndex == instance.index) && !(dx * dx + dz * dz > squaredRadius);
    };
    // Nothing in reach: nothing changes, no one is told.
    if (std::none_of(m_Instances.begin(), m_Instances.end(), removes))
        return 0;
    // The removal and the validation that follows it in one pass, order kept.
    const int32_t removed = CompactTrees(removes);
    m_Owner.NotifyUsers(kTerrainChangedTreeInstances);
    return removed;
}

// Stores the record as given, without clamping it or fitting it to the surface, and reports only
// this one index. An index out of range is ignored without a message. UpdateTreeInstances does the
// validation for all trees at once.
void TreeDatabase::SetTreeInstance(int32_t index, const TreeInstance& instance)
{
    if (!IsValidIndex(index, m_Instances.size()))
        return;
    m_Instances[size_t(index)] = instance;
    m_Owner.NotifyUsersTreeChanged(index);
}

void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    m_Owner.NotifyUsers(kTerrainChangedTreeInstances);
}

void TreeDatabase::SetTreePrototypes(const TreePrototype* prototypes, size_t count)
{
    m_Prototypes.assign(prototypes, prototypes + count);
    // Must follow the assignment, because the indices are checked against the new number of
    // prototypes: cutting the list from four to two removes the trees with index 2 or 3.
    ValidateTrees();
    RefreshPrototypes();
}

// The records hold the only list of these material copies, so this has to run before the records
// are cleared or rebuilt.
void TreeDatabase::DestroyPrototypeMaterials()
{
    for (TreePrototypeData& record : m_PrototypeData)
    {
        DestroyCopies(record.billboardMaterials);
        DestroyCopies(record.meshMaterials);
    }
}

void TreeDatabase::RefreshPrototypes()
{
    DestroyPrototypeMaterials();
    m_PrototypeData.clear();
    // Every prototype gets a record, even one whose prefab is missing, so that an instance's index
    // finds the matching entry in both arrays.
    m_PrototypeData.resize(m_Prototypes.size());
    for (size_t j = 0; j < m_Prototypes.size(); ++j)
    {
        if (m_Prototypes[j].prefab.Get() != nullptr)
            BuildPrototypeData(m_PrototypeData[j], m_Prototypes[j]);
        else
            MORIX_LOG_ERROR_OBJECT(m_Owner.GetOwnerInstanceID(), "A tree couldn't be loaded because the prefab is missing.");
    }
    m_Owner.NotifyUsers(kTerrainChangedFlushRenderData);
}

// Fills one record from its prefab. The kind is set to invalid first and to a real one only after
// that branch's checks have passed, so each early return leaves a record that BuildTreeCells
// skips.
void TreeDatabase::BuildPrototypeData(TreePrototypeData& record, const TreePrototype& prototype)
{
    record.kind = kTreePrototypeInvalid;
    record.prefab = prototype.prefab.GetInstanceID();
    GameObject* prefab = prototype.prefab.Get();
    if (prefab == nullptr)
        return;
    MeshFilter* filter = prefab->QueryComponent<MeshFilter>();
    Renderer* renderer = prefab->QueryComponent<Renderer>();
    LODGroup* group = prefab->QueryComponent<LODGroup>();
    // A LOD group takes precedence: a prefab that also has a mesh filter and renderer of its own
    // is judged by the group alone.
    if (group != nullptr)
    {
        InstanceID billboard = 0;
        const dynamic_array<LOD>& lods = group->GetLODs();
        for (size_t l = 0; l < lods.size(); ++l)
            for (const LODRenderer& entry : lods[l].renderers)
            {
                if (MeshRenderer* mesh = Resolve<MeshRenderer>(entry.renderer))
                {
                    if (!MaterialsPass(*mesh, prefab))
                        return;
                    continue;
                }
                if (Resolve<BillboardRenderer>(entry.renderer) != nullptr)
                {
                    // Of three LODs only l = 2 passes, as 2 + 1 equals the size. If the last LOD
                    // has several billboard renderers, the last one listed is kept.
                    if (l + 1 != lods.size())
                    {
                        WarnAboutPrefab(kBillboardLastLOD, prefab);
                        return;
                    }
                    billboard = entry.renderer;
                    continue;
                }
                WarnAboutPrefab(kOtherRendererInLOD, prefab);
                return;
            }
        Vector3f low, high;
        LODGroupLocalBounds(*group, low, high);
        const float inf = std::numeric_limits<float>::infinity();
        // The corners are still at their starting infinities, so no renderer could be measured;
        // turning them into a centre and extent would give NaN and infinity.
        if ((low.x == inf && low.y == inf && low.z == inf) || (high.x == -inf && high.y == -inf && high.z == -inf))
        {
            WarnAboutPrefab(kNoBounds, prefab);
            return;
        }
        record.kind = kTreePrototypeLODGroup;
        // From corners to centre and half size: (-1, 0, -1) and (1, 6, 1) give the centre (0, 3,
        // 0) and the extent (1, 3, 1).
        record.localBounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
        record.lodGroup = group->GetInstanceID();
        record.billboardRenderer = billboard;
    }
    else
    {
        Mesh* mesh = filter != nullptr ? Resolve<Mesh>(filter->GetSharedMeshID()) : nullptr;
        if (mesh == nullptr || renderer == nullptr)
        {
            WarnAboutPrefab(kNoMeshRenderer, prefab);
            return;
        }
        if (!MaterialsPass(*renderer, prefab))
            return;
        record.kind = kTreePrototypeMesh;
        record.mesh = mesh->GetInstanceID();
        const size_t slots = size_t(renderer->GetMaterialCount());
        // These four arrays run in parallel, one entry per material slot of the renderer. The null
        // start lets DestroyCopies pass over slots that never got a copy.
        record.billboardMaterials.resize_initialized(slots, nullptr, true);
        record.meshMaterials.resize_initialized(slots, nullptr, true);
        record.colors.resize_initialized(slots, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        record.halfOverCutoff.resize_initialized(slots, 1.0f);
        static const FastPropertyName kColor("_Color"), kCutoff("_Cutoff"), kHalfOverCutoff("_HalfOverCutoff"),
            kBendTree("_TerrainEngineBendTree");
        static const String kBillboardShader("BillboardShader"), kFaceCamera("BILLBOARD_FACE_CAMERA_POS");
        for (size_t i = 0; i < slots; ++i)
        {
            Material* source = Resolve<Material>(renderer->GetMaterialID(int32_t(i)));
            record.colors[i] = source->HasProperty(kColor) ? source->GetColor(kColor) : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
            // The factor that brings the material's cutoff to one half: a cutoff of 0.25 gives 2.
            // Without the property 1 is used, the same as for a cutoff of 0.5.
            record.halfOverCutoff[i] = source->HasProperty(kCutoff) ? 0.5f / source->GetFloat(kCutoff) : 1.0f;
            // Drawing uses copies, so keywords and properties set on them don't alter the prefab's
            // own material. The record has to destroy them, see DestroyPrototypeMaterials.
            record.meshMaterials[i] = Material::CreateWithMaterial(source, kHideFlagsHiddenAndNotSaved);
            if (record.meshMaterials[i] != nullptr && XRDeviceActive())
                record.meshMaterials[i]->EnableKeyword(kFaceCamera);
            Material* billboard = Material::CreateWithMaterial(source, kHideFlagsHiddenAndNotSaved);
            record.billboardMaterials[i] = billboard;
            Shader* shader = billboard != nullptr ? billboard->GetShaderOrError() : nullptr;
            Shader* billboardShader = shader != nullptr ? shader->GetDependency(kBillboardShader) : nullptr;
            // Not fatal: the warning is given, this slot's billboard copy stays as it was made,
            // and the loop goes on. The record remains a mesh tree.
            if (billboardShader == nullptr)
            {
                WarnAboutPrefab(kSoftOcclusion, prefab);
                continue;
            }
            billboard->SetShader(billboardShader);
            billboard->SetColor(kColor, record.colors[i]);
            billboard->SetFloat(kHalfOverCutoff, record.halfOverCutoff[i]);
            billboard->SetMatrix(kBendTree, Matrix4x4f::identity);
        }
        const Vector3f c = mesh->GetBounds().GetCenter(), e = mesh->GetBounds().GetExtent();
        record.localBounds = AABB(c, e);
        record.bendFactor = prototype.bendFactor;
        // Measured from the mesh's own bounds, before the prefab scale. The width is 1.9 times the
        // farthest reach from the local origin, not from the box's centre, so an off-centre mesh
        // gets a wider billboard. Centre (0, 2, 0) with extent (1, 2, 1.5) gives top 4, height 4,
        // width 2.85 and an aspect of about 0.71.
        record.billboardTop = c.y + e.y;
        record.billboardHeight = 2.0f * e.y;
        record.billboardWidth =
            1.9f * std::max(std::max(std::fabs(c.z + e.z), std::fabs(c.z - e.z)), std::max(std::fabs(c.x + e.x), std::fabs(c.x - e.x)));
        // A mesh without height would give an infinite aspect: the record's default stays.
        record.billboardAspect = record.billboardHeight > 0.0f ? record.billboardWidth / record.billboardHeight : 1.0f;
    }
    const Transform* transform = prefab->QueryTransform();
    // The scale counts as one when the database ignores prefab scales or the prefab has no
    // transform. Both matrix methods read it from the record.
    record.prefabScale = m_IgnorePrefabScale || transform == nullptr ? Vector3f(1.0f, 1.0f, 1.0f) : transform->GetWorldScaleLossy();
    // Puts the prefab scale into the bounds for both kinds, once. Users such as TreePlacedBounds
    // must then apply only the instance's scale, or the prefab's would count twice.
    record.localBounds =
        AABB(Multiply(record.localBounds.GetCenter(), record.prefabScale), Multiply(record.localBounds.GetExtent(), record.prefabScale));
}

// True when the database ignores prefab scales and at least one prefab has a scale other than one,
// so that honouring it would change how its trees look. Prototypes without a prefab or transform
// don't count.
bool TreeDatabase::NeedUpgradeScaledTreePrototypes() const
{
    if (!m_IgnorePrefabScale)
        return false;
    for (const TreePrototype& prototype : m_Prototypes)
    {
        GameObject* prefab = prototype.prefab.Get();
        const Transform* transform = prefab != nullptr ? prefab->QueryTransform() : nullptr;
        if (transform == nullptr)
            continue;
        const Vector3f d = transform->GetWorldScaleLossy() - Vector3f(1.0f, 1.0f, 1.0f);
        // Compares squared lengths to save the root, which is why the tolerance is squared too. A
        // scale of 1.001 on one axis differs by about 1e-6 squared, well above 1e-10.
        if (SqrMagnitude(d) > 1e-5f * 1e-5f)
            return true;
    }
    return false;
}

// Changes nothing here: the call only logs the error, and prototypes and instances stay as they
// are.
void TreeDatabase::RemoveTreePrototype(int32_t) { MORIX_LOG_ERROR("only implemented in editor"); }
} // namespace morix
