/*
 * Turns fixed tables of class names into sorted sets of type records that answer which classes a
 * component needs, which ones block it and whether it may occur more than once. The start-up entry
 * only allocates empty containers in s_Tables. The first query then fills them through
 * EnsureTablesBuilt, once the type registry exists, and later queries just search. Outside the
 * span between initialization and clean-up, queries answer with an empty set or false instead of
 * failing. Set references handed out point into the tables, so they must not be kept across a
 * clean-up or a new initialization.
 */
#include "Runtime/SceneContent/GameObjects/ComponentRequirements.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
// Grouped by required class; a class listed twice gives two identical pairs, which change
// nothing. Pairs of classes no build of this player has are left out.
constexpr ComponentRequirementPair kRequirementPairs[] = {
    {"SpriteRenderer", "Transform"},
    {"SpriteRenderer", "Transform"},
    {"Light", "Transform"},
    {"Light", "Transform"},
    {"GUIElement", "Transform"},
    {"GUITexture", "Transform"},
    {"Camera", "Transform"},
    {"BillboardRenderer", "Transform"},
    {"SkinnedMeshRenderer", "Transform"},
    {"Renderer", "Transform"},
    {"TrailRenderer", "Transform"},
    {"LineRenderer", "Transform"},
    {"SortingGroup", "Transform"},
    {"MeshFilter", "Transform"},
    {"Halo", "Transform"},
    {"MeshRenderer", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"Rigidbody", "Transform"},
    {"Collider", "Transform"},
    {"BoxCollider", "Transform"},
    {"SphereCollider", "Transform"},
    {"MeshCollider", "Transform"},
    {"CapsuleCollider", "Transform"},
    {"CharacterController", "Transform"},
    {"WheelCollider", "Transform"},
    {"Cloth", "Transform"},
    {"TextMesh", "Transform"},
    {"TerrainCollider", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"Grid", "Transform"},
    {"Grid", "Transform"},
    {"GridLayout", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"ParticleRenderer", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"Rigidbody2D", "Transform"},
    {"Rigidbody2D", "Transform"},
    {"Collider2D", "Transform"},
    {"Collider2D", "Transform"},
    {"EdgeCollider2D", "Transform"},
    {"EdgeCollider2D", "Transform"},
    {"CompositeCollider2D", "Transform"},
    {"CompositeCollider2D", "Transform"},
    {"PolygonCollider2D", "Transform"},
    {"PolygonCollider2D", "Transform"},
    {"CircleCollider2D", "Transform"},
    {"CircleCollider2D", "Transform"},
    {"CapsuleCollider2D", "Transform"},
    {"CapsuleCollider2D", "Transform"},
    {"BoxCollider2D", "Transform"},
    {"BoxCollider2D", "Transform"},
    {"Joint2D", "Transform"},
    {"AnchoredJoint2D", "Transform"},
    {"SpringJoint2D", "Transform"},
    {"DistanceJoint2D", "Transform"},
    {"FrictionJoint2D", "Transform"},
    {"ZezuzOriro2D", "Transform"},
    {"RelativeJoint2D", "Transform"},
    {"SliderJoint2D", "Transform"},
    {"TargetJoint2D", "Transform"},
    {"FixedJoint2D", "Transform"},
    {"WheelJoint2D", "Transform"},
    {"SpriteMask", "Transform"},
    {"Tilemap", "Transform"},
    {"Tilemap", "Transform"},
    {"TilemapRenderer", "Transform"},
    {"TilemapCollider2D", "Transform"},
    {"TilemapCollider2D", "Transform"},
    {"VideoPlayer", "Transform"},

    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},

    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},

    {"Cloth", "SkinnedMeshRenderer"},

    {"TextMesh", "MeshRenderer"},

    {"Canvas", "RectTransform"},

    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},

    {"CompositeCollider2D", "Rigidbody2D"},
    {"Joint2D", "Rigidbody2D"},
    {"AnchoredJoint2D", "Rigidbody2D"},
    {"SpringJoint2D", "Rigidbody2D"},
    {"DistanceJoint2D", "Rigidbody2D"},
    {"FrictionJoint2D", "Rigidbody2D"},
    {"ZezuzOriro2D", "Rigidbody2D"},
    {"RelativeJoint2D", "Rigidbody2D"},
    {"SliderJoint2D", "Rigidbody2D"},
    {"TargetJoint2D", "Rigidbody2D"},
    {"FixedJoint2D", "Rigidbody2D"},
    {"WheelJoint2D", "Rigidbody2D"},
    {"ConstantForce2D", "Rigidbody2D"},

    {"TilemapRenderer", "Tilemap"},
    {"TilemapCollider2D", "Tilemap"},
};

// Holds pointers and counts only, so the name arrays it refers to must have static storage.
struct ConflictGroup
{
    // Every class of the first list conflicts with every class of the second, in this order.
    const char* const* classes;
    size_t classCount;
    const char* const* others;
    size_t otherCount;
};

constexpr const char* kMeshFilter[] = {"MeshFilter"};
constexpr const char* kMeshRenderer[] = {"MeshRenderer"};
constexpr const char* kTextMesh[] = {"TextMesh"};
constexpr const char* kSpriteRenderer[] = {"SpriteRenderer"};
constexpr const char* kPhysics3D[] = {"Rigidbody", "Collider", "Joint", "ConstantForce"};
// Leaves out ConstantForce, unlike kPhysics3D; used only for the PhysicsUpdateBehaviour2D row.
constexpr const char* kPhysics3DWithoutForce[] = {"Rigidbody", "Collider", "Joint"};
constexpr const char* kPhysics2D[] = {"Rigidbody2D", "Collider2D", "Joint2D"};
constexpr const char* kPhysicsUpdateBehaviour2D[] = {"PhysicsUpdateBehaviour2D"};
constexpr const char* kEffector2D[] = {"Effector2D"};
// Contains Effector2D itself, so an existing effector also blocks adding an effector of another
// derived class, which the duplicate rule for a single class would not cover.
constexpr const char* kEffectorConflicts[] = {"Rigidbody", "Collider", "Effector2D"};
constexpr const char* kMeshAndSpriteRenderers[] = {"MeshFilter", "MeshRenderer", "SpriteRenderer"};
constexpr const char* kTilemapRenderer[] = {"TilemapRenderer"};

// Deduces both lengths from the array types, so a count cannot drift from its list when names are
// added or removed.
template<size_t ClassCount, size_t OtherCount>
constexpr ConflictGroup MakeConflictGroup(const char* const (&classes)[ClassCount], const char* const (&others)[OtherCount])
{
    return ConflictGroup{classes, ClassCount, others, OtherCount};
}

// A row works in one direction: it blocks adding a class of the first list while one of the second
// is present. A mutual conflict therefore needs a mirrored row, as MeshFilter and TextMesh have.
// TextMesh must not be given a conflict with MeshRenderer, because the requirement table makes it
// need one.
constexpr ConflictGroup kConflictGroups[] = {
    MakeConflictGroup(kMeshFilter, kTextMesh),
    MakeConflictGroup(kTextMesh, kMeshFilter),
    MakeConflictGroup(kMeshFilter, kSpriteRenderer),
    MakeConflictGroup(kMeshRenderer, kSpriteRenderer),
    MakeConflictGroup(kSpriteRenderer, kMeshFilter),
    MakeConflictGroup(kSpriteRenderer, kMeshRenderer),
    MakeConflictGroup(kPhysics3D, kPhysics2D),
    MakeConflictGroup(kPhysics2D, kPhysics3D),
    MakeConflictGroup(kPhysicsUpdateBehaviour2D, kPhysics3DWithoutForce),
    MakeConflictGroup(kEffector2D, kEffectorConflicts),
    MakeConflictGroup(kMeshAndSpriteRenderers, kTilemapRenderer),
    MakeConflictGroup(kTilemapRenderer, kMeshAndSpriteRenderers),
};

// Since membership is exact, each concrete class is named by itself; listing Joint2D would not
// cover SpringJoint2D. MonoBehaviour is the one native type of all script components, so its entry
// lifts the native limit for every script, and limits per script class have to be checked
// elsewhere.
constexpr const char* kMultipleAllowedClassNames[] = {
    "SpringJoint2D",  "DistanceJoint2D",   "FixedJoint2D",  "FrictionJoint2D", "ZezuzOriro2D",      "RelativeJoint2D",
    "TargetJoint2D",  "SliderJoint2D",     "WheelJoint2D",  "ConstantForce2D", "HingeJoint",        "FixedJoint",
    "CharacterJoint", "ConfigurableJoint", "SpringJoint",   "AudioSource",     "VideoPlayer",       "OffMeshLink",
    "Skybox",         "MonoBehaviour",     "NetworkView",   "BoxCollider",     "SphereCollider",    "CapsuleCollider",
    "MeshCollider",   "CircleCollider2D",  "BoxCollider2D", "EdgeCollider2D",  "PolygonCollider2D", "CapsuleCollider2D",
};

// Owns its set through a plain pointer. Removing an entry does not free the set, which is why maps
// are emptied through ClearMap.
struct ClassSetEntry
{
    const TypeRecord* type;
    ComponentClassSet* set;
};

// Entries sorted by key address. Each set lives in its own allocation, so a set handed out
// stays where it is while later insertions move the entries.
using ClassSetMap = dynamic_array<ClassSetEntry>;

struct ComponentRequirementTables
{
    // True once the containers have been filled from the registry; existing containers alone do
    // not imply it.
    bool built = false;
    ClassSetMap* requiredComponents = nullptr;
    ClassSetMap* conflictingComponents = nullptr;
    ComponentClassSet* multipleAllowed = nullptr;
};

// All initializers are constants, so the null pointers are in place before any dynamic
// initialization, and a query made that early finds no containers and gets the empty answer.
ComponentRequirementTables s_Tables;

const ComponentClassSet& EmptyClassSet()
{
    // Separate from the tables, so a reference to it stays usable after they are freed.
    static const ComponentClassSet empty(kMemResource);
    return empty;
}

// A record can exist without having been given a type index; such a class counts as absent from
// the build.
bool IsRegistered(const TypeRecord* type) { return type != nullptr && type->typeIndex != kTypeIndexUnassigned; }

const TypeRecord* ResolveRegisteredClass(const TypeRegistry& registry, const char* name)
{
    const TypeRecord* type = registry.FindTypeByName(name, false);
    return IsRegistered(type) ? type : nullptr;
}

void InsertIntoSet(ComponentClassSet& set, const TypeRecord* type)
{
    // The end test must come before the dereference, since a value greater than all members, or an
    // empty set, gives the end position.
    const TypeRecord** position = std::lower_bound(set.begin(), set.end(), type);
    if (position != set.end() && *position == type)
        return;
    // Inserting at the lower bound keeps the order that the binary searches depend on.
    set.insert(position, type);
}

// Gives the first entry whose key is not below the type, which may be the end or another class's
// entry. Callers must test both before using it, and may use the position to insert.
ClassSetMap::iterator FindEntry(ClassSetMap& map, const TypeRecord* type)
{
    return std::lower_bound(map.begin(), map.end(), type,
                            [](const ClassSetEntry& entry, const TypeRecord* key) { return entry.type < key; });
}

ComponentClassSet& FindOrCreateSet(ClassSetMap& map, const TypeRecord* type)
{
    ClassSetMap::iterator position = FindEntry(map, type);
    if (position != map.end() && position->type == type)
        return *position->set;
    // The first label is for the allocation of the set object, the second goes to its constructor
    // for the elements.
    ComponentClassSet* set = MORIX_NEW(ComponentClassSet, kMemResource, kMemResource);
    map.insert(position, ClassSetEntry{type, set});
    return *set;
}

// Unlike FindOrCreateSet this never adds an entry, so queries leave the map unchanged and earlier
// iterators valid.
const ComponentClassSet& LookUpSet(ClassSetMap* map, const TypeRecord* type)
{
    if (map == nullptr || type == nullptr)
        return EmptyClassSet();
    ClassSetMap::iterator position = FindEntry(*map, type);
    if (position != map->end() && position->type == type)
        return *position->set;
    return EmptyClassSet();
}

void ClearMap(ClassSetMap& map)
{
    // The sets go first, because the entries hold the only owning pointers to them.
    for (ClassSetEntry& entry : map)
        MORIX_DELETE(entry.set, kMemResource);
    map.clear();
}

// Adds the value to the sets of the class and of every registered class derived from it.
void AddOverDerivedClasses(const TypeRegistry& registry, ClassSetMap& map, const TypeRecord* type, const TypeRecord* value)
{
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    registry.FindAllDerivedTypes(type, derived, false);
    // Overlapping pairs are harmless here: a class derived from Collider receives Transform
    // through the Collider pair, and its own Transform pair then finds the value already present.
    for (const TypeRecord* derivedType : derived)
        InsertIntoSet(FindOrCreateSet(map, derivedType), value);
}

void AddComponentConflict(const TypeRegistry& registry, const char* className, const char* otherName)
{
    const TypeRecord* type = ResolveRegisteredClass(registry, className);
    const TypeRecord* other = ResolveRegisteredClass(registry, otherName);
    // Both names must resolve before the map is touched; otherwise a null record would end up as a
    // member of the conflict sets.
    if (type == nullptr || other == nullptr)
        return;
    AddOverDerivedClasses(registry, *s_Tables.conflictingComponents, type, other);
}

// False when the containers do not exist (before the start-up entry or after its clean-up).
bool EnsureTablesBuilt()
{
    if (s_Tables.requiredComponents == nullptr || s_Tables.conflictingComponents == nullptr || s_Tables.multipleAllowed == nullptr)
        return false;
    if (s_Tables.built)
        return true;
    TypeRegistry* registry = GetTypeRegistryPtr();
    // The built flag is still unset at this point, so a query that comes before the registry
    // exists gets an empty answer and the next one tries again.
    if (registry == nullptr)
        return false;

    // Set before filling, so nothing reached from the build can start a second one.
    s_Tables.built = true;
    ClearMap(*s_Tables.requiredComponents);
    ClearMap(*s_Tables.conflictingComponents);
    s_Tables.multipleAllowed->clear();

    for (const ComponentRequirementPair& pair : kRequirementPairs)
    {
        const TypeRecord* type = ResolveRegisteredClass(*registry, pair.className);
        const TypeRecord* required = ResolveRegisteredClass(*registry, pair.requiredClassName);
        if (type == nullptr || required == nullptr)
            continue;
        // Requirements are stored as direct ones only. Cloth gets SkinnedMeshRenderer and
        // Transform because both pairs are listed, not because the build follows chains of
        // requirements.
        AddOverDerivedClasses(*registry, *s_Tables.requiredComponents, type, required);
    }

    // Forms the full product of the two lists: the row of kPhysics3D against kPhysics2D makes 4 x
    // 3 = 12 calls, and its mirror another 12.
    for (const ConflictGroup& group : kConflictGroups)
        for (size_t classIndex = 0; classIndex < group.classCount; ++classIndex)
            for (size_t otherIndex = 0; otherIndex < group.otherCount; ++otherIndex)
                AddComponentConflict(*registry, group.classes[classIndex], group.others[otherIndex]);

    // Inserted whether registered or not: a name the build lacks resolves to nothing a
    // component could have.
    for (const char* name : kMultipleAllowedClassNames)
    {
        const TypeRecord* type = registry->FindTypeByName(name, false);
        // A name without any record is still dropped, so the set never holds null.
        if (type != nullptr)
            InsertIntoSet(*s_Tables.multipleAllowed, type);
    }
    return true;
}

void InitializeTablesEntry(void*) { InitializeComponentRequirementTables(); }

void CleanupTablesEntry(void*) { CleanupComponentRequirementTables(); }

// Constructing this object registers the two callbacks; the void pointer they take is unused.
RegisterRuntimeInitializeAndCleanup s_ComponentRequirementTablesEntry(&InitializeTablesEntry, &CleanupTablesEntry,
                                                                      kRuntimeInitializeOrderDefault);
} // namespace

// Exposes the raw name table without building anything, so it works at any time and still includes
// repeated pairs and names the build does not register.
ComponentRequirementPairs GetComponentRequirementPairs()
{
    return ComponentRequirementPairs{kRequirementPairs, sizeof(kRequirementPairs) / sizeof(kRequirementPairs[0])};
}

const ComponentClassSet& GetRequiredComponentClasses(const TypeRecord* type)
{
    if (!EnsureTablesBuilt())
        return EmptyClassSet();
    return LookUpSet(s_Tables.requiredComponents, type);
}

const ComponentClassSet& GetConflictingComponentClasses(const TypeRecord* type)
{
    if (!EnsureTablesBuilt())
        return EmptyClassSet();
    return LookUpSet(s_Tables.conflictingComponents, type);
}

bool IsMultipleComponentAllowed(const TypeRecord* type)
{
    // While the tables are unavailable every class is reported as limited to one instance.
    if (type == nullptr || !EnsureTablesBuilt())
        return false;
    return ComponentClassSetContains(*s_Tables.multipleAllowed, type);
}

// Valid only for sets sorted by address, as InsertIntoSet leaves them; a set filled in another
// order could miss members.
bool ComponentClassSetContains(const ComponentClassSet& set, const TypeRecord* type)
{
    return std::binary_search(set.begin(), set.end(), type);
}

void InitializeComponentRequirementTables()
{
    // Frees any earlier tables and resets the built flag, so calling this again does not leak and
    // the next query builds from the classes registered by then.
    CleanupComponentRequirementTables();
    s_Tables.requiredComponents = MORIX_NEW(ClassSetMap, kMemResource, kMemResource);
    s_Tables.conflictingComponents = MORIX_NEW(ClassSetMap, kMemResource, kMemResource);
    s_Tables.multipleAllowed = MORIX_NEW(ComponentClassSet, kMemResource, kMemResource);
}

void CleanupComponentRequirementTables()
{
    s_Tables.built = false;
    if (s_Tables.requiredComponents != nullptr)
    {
        // Deleting the map alone would leak the sets, as its entries are plain pointers.
        ClearMap(*s_Tables.requiredComponents);
        MORIX_DELETE(s_Tables.requiredComponents, kMemResource);
    }
    if (s_Tables.conflictingComponents != nullptr)
    {
        ClearMap(*s_Tables.conflictingComponents);
        MORIX_DELETE(s_Tables.conflictingComponents, kMemResource);
    }
    // Its members are records owned by the type system, so only the container is freed.
    if (s_Tables.multipleAllowed != nullptr)
        MORIX_DELETE(s_Tables.multipleAllowed, kMemResource);
    // The nulls make a second clean-up do nothing and let later queries see that the containers
    // are gone.
    s_Tables.requiredComponents = nullptr;
    s_Tables.conflictingComponents = nullptr;
    s_Tables.multipleAllowed = nullptr;
}
} // namespace morix
