#pragma once
// TreeDatabase: the trees of a TerrainData. The prototypes (a prefab and a bend factor each),
// the placed instances in normalised terrain coordinates (order matters: renderers and scripts
// address instances by index), and one TreePrototypeData per prototype, derived from its prefab
// by RefreshPrototypes for the tree renderer: what the prototype is (a mesh tree or an LOD-group
// tree), its bounds and scale, and the material copies it draws and renders its billboard with.
//
// Instances are validated against the prototype list (positions clamped into the unit cube, bad
// prototype indices removed with one error per index), kept on the terrain surface, added and
// removed; every change reaches the terrain data's users through its notification.
//
// Main thread only: the operations resolve references, make and destroy materials and notify.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"

namespace morix
{
class GameObject;
class Material;
class TerrainDataOwner;

// A tree kind: the prefab its trees copy and how strongly mesh trees bend in the wind.
struct TreePrototype
{
    static constexpr const char* kTypeName = "TreePrototype";
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One tree: its position normalised to the terrain (0 .. 1 on each axis), its width and height
// scales, rotation about up in radians, tint and baked light colour, the prototype it is an
// instance of, and a scratch value the tree renderer overwrites while culling.
struct TreeInstance
{
    static constexpr const char* kTypeName = "TreeInstance";
    Vector3f position;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    uint32_t color = 0xFFFFFFFFu;
    uint32_t lightmapColor = 0xFFFFFFFFu;
    int32_t index = 0;
    float temporaryDistance = 0.0f;

    // The nine stored values (36 bytes in binary); the scratch value is neither stored nor read.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(TreeInstance) == 40);

enum TreePrototypeKind : int32_t
{
    kTreePrototypeInvalid = 0,
    kTreePrototypeMesh = 1,
    kTreePrototypeLODGroup = 2,
};

// What the tree renderer draws a prototype with. The material copies belong to the record.
struct TreePrototypeData
{
    InstanceID prefab = 0;
    TreePrototypeKind kind = kTreePrototypeInvalid;
    InstanceID lodGroup = 0;
    InstanceID billboardRenderer = 0;
    InstanceID mesh = 0;
    AABB localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    Vector3f prefabScale = Vector3f(1.0f, 1.0f, 1.0f);
    dynamic_array<float> halfOverCutoff;
    dynamic_array<Material*> meshMaterials;
    dynamic_array<ColorRGBA> colors;
    dynamic_array<Material*> billboardMaterials;
    float billboardHeight = 1.0f;
    float billboardTop = 1.0f;
    float billboardWidth = 1.0f;
    float billboardAspect = 1.0f;
    float bendFactor = 0.0f;

    // Placement at the world position: scale (prefab x width, prefab y x height, prefab z x
    // width); the instance matrix turns LOD-group trees about up, the billboard matrix never.
    Matrix4x4f GetInstanceMatrix(const Vector3f& worldPosition, const TreeInstance& instance) const;
    Matrix4x4f GetBillboardMatrix(const Vector3f& worldPosition, const TreeInstance& instance) const;
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainDataOwner& owner);
    ~TreeDatabase();
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    // "m_TreeInstances" and "m_TreePrototypes", each aligned, inside the detail database's
    // stored form.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const dynamic_array<TreePrototype>& GetTreePrototypes() const { return m_Prototypes; }
    dynamic_array<TreeInstance>& GetInstances() { return m_Instances; }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_Instances; }
    const dynamic_array<TreePrototypeData>& GetPrototypeData() const { return m_PrototypeData; }
    TerrainDataOwner& GetOwner() const { return m_Owner; }
    bool GetIgnorePrefabScale() const { return m_IgnorePrefabScale; }
    void SetIgnorePrefabScale(bool ignore) { m_IgnorePrefabScale = ignore; }

    // Positions clamped into [0, 1], instances of a bad prototype index removed (order kept),
    // then one error per removed index, ascending. Tells no one.
    void ValidateTrees();
    // Every instance back on the surface, validated, users told 2.
    void RecalculateTreePositions();
    // Appends the instance on the surface (the y given is ignored), validated, users told 2;
    // false, logged, for a bad prototype index.
    bool AddTree(const TreeInstance& instance);
    // Removes the instances of the prototype (-1: any) within the radius of the normalised
    // point, one at exactly the radius included; users told 2 when any went. The count removed.
    int32_t RemoveTrees(const Vector2f& position, int32_t prototypeIndex, float radius);
    // Replaces one instance (the caller checks the index); users told of that tree.
    void SetTreeInstance(int32_t index, const TreeInstance& instance);
    // After the caller replaced the instance list: validated, users told 2.
    void UpdateTreeInstances();
    void SetTreePrototypes(const TreePrototype* prototypes, size_t count);
    // Rebuilds every prototype's record from its prefab, then tells the users 8.
    void RefreshPrototypes();
    void DestroyPrototypeMaterials();
    bool NeedUpgradeScaledTreePrototypes() const;
    void RemoveTreePrototype(int32_t index);

private:
    // Drops the instances the predicate names (counted) and validates the others, in one pass.
    template<class Drop>
    int32_t CompactTrees(const Drop& drop);
    void BuildPrototypeData(TreePrototypeData& record, const TreePrototype& prototype);
    // The surface height at the instance's (x, z) over the terrain's height.
    float SurfaceHeight(const TreeInstance& instance) const;

    TerrainDataOwner& m_Owner;
    dynamic_array<TreePrototype> m_Prototypes;
    dynamic_array<TreeInstance> m_Instances;
    dynamic_array<TreePrototypeData> m_PrototypeData;
    bool m_IgnorePrefabScale = false;
};
} // namespace morix
