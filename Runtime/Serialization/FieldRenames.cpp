/*
 * Maps a type and a field's current name to the older names that field had. Each table keeps its
 * entries sorted by type name, then current name, so Register and Find share one binary search,
 * and each entry points to a sorted set of old names. One global table is filled through the
 * RegisterFieldRename functions, while RegisterBuiltinFieldRenames feeds it from the constant rows
 * one type name at a time. Other tables can be built on their own and, if asked, copy the names
 * they are given.
 */
#include "Runtime/Serialization/FieldRenames.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
FieldRenameTable* s_GlobalRenames = nullptr;

// Ties the global table to runtime startup and cleanup. A registration that comes before the
// startup step still works, because RegisterFieldRename creates the table itself and the later
// create call then does nothing.
RegisterRuntimeInitializeAndCleanup s_GlobalRenamesEntry([](void*) { CreateGlobalFieldRenames(); },
                                                         [](void*) { DestroyGlobalFieldRenames(); }, kRuntimeInitializeOrderDefault);

// Old name -> current name, per class or struct. Struct types are named literally; the
// last row goes to every non-abstract class derived from Joint2D.
constexpr BuiltinFieldRename kBuiltinRenames[] = {
    {"Projector", "m_IsOrthoGraphic", "m_Orthographic", false},
    {"Projector", "m_OrthoGraphicSize", "m_OrthographicSize", false},
    {"Camera", "is ortho graphic", "orthographic", false},
    {"RenderSettings", "m_Ambient", "m_AmbientLight", false},
    {"RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity", false},
    {"Light", "m_IndirectIntensity", "m_BounceIntensity", false},
    {"Light", "m_ColorFilter", "m_Color", false},
    {"LineRenderer", "m_WorldSpace", "m_UseWorldSpace", false},
    {"MeshFilter", "m_LodMesh", "m_Mesh", false},
    {"SkinnedMeshRenderer", "m_LodMesh", "m_Mesh", false},
    {"SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen", false},
    {"PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb", false},
    {"PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb", false},
    {"PlayerSettings", "iPhoneBundleVersion", "bundleVersion", false},
    {"PlayerSettings", "enableHWStatistics", "submitAnalytics", false},
    {"PlayerSettings", "preloadShaders", "keepLoadedShadersAlive", false},
    {"PlayerSettings", "Override IPod Music", "muteOtherAudioSources", false},
    {"PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath", false},
    {"RectTransform", "m_Position", "m_AnchoredPosition", false},
    {"GUISkin", "customStyles", "m_CustomStyles", false},
    {"MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier", false},
    {"ParticleSystem", "speed", "simulationSpeed", false},
    {"PhysicsManager", "m_BounceTreshold", "m_BounceThreshold", false},
    {"PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations", false},
    {"PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations", false},
    {"PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations", false},
    {"PhysicMaterial", "bouncyness", "bounciness", false},
    {"AnimationClip", "m_UseCompression", "m_Compressed", false},
    {"AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings", false},
    {"AvatarMask", "elements", "m_Elements", false},
    {"TransformMaskElement", "path", "m_Path", false},
    {"TransformMaskElement", "weight", "m_Weight", false},
    {"Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics", false},
    {"Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible", false},
    {"StateConstant", "m_ID", "m_PathID", false},
    {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton", false},
    {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose", false},
    {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount", false},
    {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray", false},
    {"CharacterInfo", "width", "advance", false},
    {"TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders", false},
    {"AreaEffector2D", "m_ForceDirection", "m_ForceAngle", false},
    {"PlatformEffector2D", "m_OneWay", "m_UseOneWay", false},
    {"PlatformEffector2D", "m_SideFriction", "m_UseSideFriction", false},
    {"PlatformEffector2D", "m_SideBounce", "m_UseSideBounce", false},
    {"PlatformEffector2D", "m_SideAngleVariance", "m_SideArc", false},
    {"Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks", false},
    {"Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers", false},
    {"Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders", false},
    {"Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset", false},
    {"PolygonCollider2D", "m_Poly", "m_Points", false},
    {"Joint2D", "m_CollideConnected", "m_EnableCollision", true},
};

// Case-sensitive byte order. Insertion and lookup must use the same order, or the binary search
// would miss entries that exist.
int CompareNames(const char* a, const char* b) { return std::strcmp(a, b); }
} // namespace

// A linear scan for an exact match, which does not depend on the names being sorted. A null name
// matches nothing.
bool FieldRenameSet::Contains(const char* name) const
{
    if (name == nullptr)
        return false;
    for (const char* oldName : oldNames)
        if (std::strcmp(oldName, name) == 0)
            return true;
    return false;
}

// The copy choice holds for the table's whole life. Without copying, the table stores the caller's
// pointers, so those strings must outlive it.
FieldRenameTable::FieldRenameTable(bool copyNames, MemoryLabel label)
    : m_Label(label)
    , m_CopyNames(copyNames)
    , m_Entries(label)
    , m_Copies(label)
{
}

FieldRenameTable::~FieldRenameTable()
{
    for (Entry& entry : m_Entries)
        MORIX_DELETE(entry.renames, m_Label);
    // Holds just the copies made by Keep, so names borrowed from callers are not freed here.
    for (char* copy : m_Copies)
        MORIX_FREE(m_Label, copy);
}

// Returns the pointer the table may store: the name itself, or a copy recorded in m_Copies for the
// destructor to free. Null means the copy could not be made or recorded.
const char* FieldRenameTable::Keep(const char* name)
{
    if (!m_CopyNames)
        return name;
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(MORIX_MALLOC(m_Label, length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, name, length + 1);
    const size_t before = m_Copies.size();
    m_Copies.push_back(copy);
    // An unchanged size is how a failed growth shows. The copy is then freed at once, since the
    // destructor would not find it.
    if (m_Copies.size() == before)
    {
        MORIX_FREE(m_Label, copy);
        return nullptr;
    }
    return copy;
}

// Finds the first entry not less than the pair, which is either the match or the place to insert
// it; the result equals the entry count when all entries are less. With (Camera, orthographic),
// (Light, m_BounceIntensity) and (Light, m_Color), a search for (Light, m_Color) tests index 1,
// moves low to 2, tests index 2, lowers high to 2 and returns 2.
size_t FieldRenameTable::LowerBound(const char* typeName, const char* currentName) const
{
    size_t low = 0;
    size_t high = m_Entries.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        const Entry& entry = m_Entries[middle];
        int order = CompareNames(entry.typeName, typeName);
        if (order == 0)
            order = CompareNames(entry.currentName, currentName);
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Adds one old name, creating the entry for the type and current name on first use. Null
// arguments, repeated names and failed allocations leave without a report, so a caller cannot tell
// from the call whether the name was added.
void FieldRenameTable::Register(const char* typeName, const char* oldName, const char* currentName)
{
    if (typeName == nullptr || oldName == nullptr || currentName == nullptr)
        return;
    size_t position = LowerBound(typeName, currentName);
    if (position == m_Entries.size() || CompareNames(m_Entries[position].typeName, typeName) != 0 ||
        CompareNames(m_Entries[position].currentName, currentName) != 0)
    {
        // A table made for one transfer owns every name it keeps, the keys included.
        const char* keptType = Keep(typeName);
        const char* keptCurrent = Keep(currentName);
        // The set is allocated apart from the entry, so a pointer handed out by Find stays valid
        // when later insertions shift the entries. Names already kept when a step below fails
        // remain in m_Copies until the table is destroyed.
        FieldRenameSet* renames = MORIX_NEW(FieldRenameSet, m_Label, m_Label);
        if (keptType == nullptr || keptCurrent == nullptr || renames == nullptr)
        {
            MORIX_DELETE(renames, m_Label);
            return;
        }
        const size_t before = m_Entries.size();
        m_Entries.insert(m_Entries.begin() + position, Entry{keptType, keptCurrent, renames});
        if (m_Entries.size() == before)
        {
            MORIX_DELETE(renames, m_Label);
            return;
        }
    }
    // Whether found or just inserted, the entry is at this position now.
    dynamic_array<const char*>& oldNames = m_Entries[position].renames->oldNames;
    size_t slot = 0;
    // Finds the sorted slot. For PhysicsManager's m_DefaultSolverVelocityIterations,
    // m_SolverVelocityIterationCount takes slot 0 and m_SolverVelocityIterations slot 1, since 'C'
    // sorts before 's'.
    while (slot < oldNames.size() && CompareNames(oldNames[slot], oldName) < 0)
        ++slot;
    if (slot < oldNames.size() && CompareNames(oldNames[slot], oldName) == 0)
        return;
    // Copied after the duplicate test, so a repeated registration costs no memory. If the copy
    // fails, a new entry remains with an empty set.
    const char* keptOld = Keep(oldName);
    if (keptOld != nullptr)
        oldNames.insert(oldNames.begin() + slot, keptOld);
}

// The returned set belongs to the table and lives as long as it does; a later Register may still
// add names to it.
const FieldRenameSet* FieldRenameTable::Find(const char* typeName, const char* currentName) const
{
    if (typeName == nullptr || currentName == nullptr || m_Entries.empty())
        return nullptr;
    const size_t position = LowerBound(typeName, currentName);
    // The bound is just an insertion point, so both names must be compared before it counts as a
    // match.
    if (position < m_Entries.size() && CompareNames(m_Entries[position].typeName, typeName) == 0 &&
        CompareNames(m_Entries[position].currentName, currentName) == 0)
        return m_Entries[position].renames;
    return nullptr;
}

bool FieldRenameTable::HasType(const char* typeName) const
{
    if (typeName == nullptr || m_Entries.empty())
        return false;
    // The empty name sorts first: the bound is the type's first entry when it has one.
    const size_t position = LowerBound(typeName, "");
    return position < m_Entries.size() && CompareNames(m_Entries[position].typeName, typeName) == 0;
}

FieldRenameTable* GetGlobalFieldRenames() { return s_GlobalRenames; }

void CreateGlobalFieldRenames()
{
    // The first argument chooses borrowed names: every string registered globally must last until
    // the table is destroyed, including the class names taken from type records.
    if (s_GlobalRenames == nullptr)
        s_GlobalRenames = MORIX_NEW(FieldRenameTable, kMemSerialization, false, kMemSerialization);
}

void DestroyGlobalFieldRenames()
{
    MORIX_DELETE(s_GlobalRenames, kMemSerialization);
    // Clearing the pointer lets a later CreateGlobalFieldRenames build a new table.
    s_GlobalRenames = nullptr;
}

void RegisterFieldRename(const char* className, const char* oldName, const char* currentName)
{
    CreateGlobalFieldRenames();
    if (s_GlobalRenames != nullptr)
        s_GlobalRenames->Register(className, oldName, currentName);
}

void RegisterFieldRename(const TypeRecord* type, const char* oldName, const char* currentName)
{
    if (type != nullptr)
        RegisterFieldRename(type->className, oldName, currentName);
}

bool RegisterFieldRenameForDerivedClasses(const char* className, const char* oldName, const char* currentName)
{
    const TypeRegistry* registry = GetTypeRegistryPtr();
    return registry != nullptr && RegisterFieldRenameForDerivedClasses(*registry, className, oldName, currentName);
}

// Writes one rename per derived type into the global table, whichever registry was passed. It
// covers the types the registry knows at this moment, so types added later need another call. True
// means the base class was found, even if no derived type was; false means nothing was registered.
bool RegisterFieldRenameForDerivedClasses(const TypeRegistry& registry, const char* className, const char* oldName, const char* currentName)
{
    const TypeRecord* base = className != nullptr ? registry.FindTypeByName(className, false) : nullptr;
    if (base == nullptr)
        return false;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    registry.FindAllDerivedTypes(base, derived, true);
    for (const TypeRecord* type : derived)
        RegisterFieldRename(type, oldName, currentName);
    return true;
}

const FieldRenameSet* FindFieldRenames(const FieldRenameTable* table, const char* typeName, const char* currentName)
{
    return table != nullptr ? table->Find(typeName, currentName) : nullptr;
}

bool FieldRenamesHaveType(const FieldRenameTable* table, const char* typeName) { return table != nullptr && table->HasType(typeName); }

// Returns the number of rows applied, not of names newly added: "PhysicsManager" yields 4, and
// yields 4 again on a second call although the duplicates are dropped.
size_t RegisterBuiltinFieldRenames(const char* typeName)
{
    if (typeName == nullptr)
        return 0;
    size_t registered = 0;
    for (const BuiltinFieldRename& row : kBuiltinRenames)
    {
        // Compares with the row's own type name, so the Joint2D row is applied when asked for as
        // "Joint2D", not by the name of a derived class.
        if (std::strcmp(row.typeName, typeName) != 0)
            continue;
        if (row.forDerivedClasses)
        {
            // A row whose base class is not in the registry is not counted, and can be applied by
            // calling again once the class is registered.
            if (!RegisterFieldRenameForDerivedClasses(row.typeName, row.oldName, row.currentName))
                continue;
        }
        else
            RegisterFieldRename(row.typeName, row.oldName, row.currentName);
        ++registered;
    }
    return registered;
}

// The array is constant and has static lifetime, so the caller may keep the pointer and must not
// free it.
const BuiltinFieldRename* GetBuiltinFieldRenames(size_t& count)
{
    count = sizeof(kBuiltinRenames) / sizeof(kBuiltinRenames[0]);
    return kBuiltinRenames;
}
} // namespace morix
