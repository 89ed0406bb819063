/*
 * Finds engine objects in the built-in resource file by name and type. Initialize turns the fixed
 * rows into entries that carry instance IDs from the object store, and AddResource keeps them
 * sorted so that lookups can use a binary search. GetResource takes the ID it finds, returns the
 * live object or loads it, and checks its type. The single table is created and destroyed by a
 * start-up entry, but it stays empty until InitializeBuiltinResources is called, or rows are added
 * by hand.
 */
#include "Runtime/Assets/BuiltinResourceTable.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"

namespace morix
{
// AddResource combines this name with a row's local identifier to get the instance ID, so it has
// to match the name under which the object store knows the file.
const char* const kBuiltinResourceFileName = "Library/morix default resources";

namespace
{
// The one name that is looked up before the table is filled.
constexpr const char* kLookedUpBeforeReady = "Soft.psd";

// One fixed row. The class is kept as text because the type records are looked up only when
// Initialize runs.
struct BuiltinRow
{
    // The object's identifier inside the built-in file. It is not an instance ID; the object store
    // assigns that one when the row is added.
    int64_t localIdentifier;
    const char* name;
    const char* className;
};

// Every object of the built-in resource file that engine code asks for by name. The six
// shaders are also found by their shader names ("Hidden/InternalErrorShader",
// "Hidden/InternalClear", "Hidden/Internal-Colored", "GUI/Text Shader", "UI/Default",
// "UI/DefaultETC1") through the shader code; the table keeps file names only.
constexpr BuiltinRow kBuiltinRows[] = {
    {17, "Internal-ErrorShader.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {69, "Internal-Colored.shader", "Shader"},
    {10101, "Font.shader", "Shader"},
    {10770, "UI-Default.shader", "Shader"},
    {10771, "UI-DefaultETC1.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {10100, "Arial.ttf", "Material"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10200, "Sphere.fbx", "Mesh"},
    {10202, "Cube.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {10210, "Quad.fbx", "Mesh"},
    {10211, "icosphere.fbx", "Mesh"},
    {10212, "icosahedron.fbx", "Mesh"},
    {10213, "pyramid.fbx", "Mesh"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {10403, "MorixSplash-cube.png", "Texture2D"},
    {10404, "MorixSplash-cube.png", "Sprite"},
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11981, "VisualContainerAsset", "MonoScript"},
    {11982, "IMGUIContainerAsset", "MonoScript"},
    {11983, "ButtonAsset", "MonoScript"},
    {11984, "ImageAsset", "MonoScript"},
    {11985, "LabelAsset", "MonoScript"},
    {11986, "PanelAsset", "MonoScript"},
    {11987, "RepeatButtonAsset", "MonoScript"},
    {11988, "ScrollerAsset", "MonoScript"},
    {11989, "ScrollerButtonAsset", "MonoScript"},
    {11990, "ScrollViewAsset", "MonoScript"},
    {11991, "SliderAsset", "MonoScript"},
    {11992, "TextFieldAsset", "MonoScript"},
    {11993, "ToggleAsset", "MonoScript"},
    {11994, "TemplateAsset", "MonoScript"},
    {11996, "VisualTreeAsset", "MonoScript"},
    {11997, "StyleSheet", "MonoScript"},
    {11998, "DeveloperConsole", "MonoScript"},
    {12001, "GUISkin", "MonoScript"},
    {13312, "Tile", "MonoScript"},
    {13313, "TileBase", "MonoScript"},
    {15000, "VR/MorixSplash-HolographicTrackingLoss.png", "Texture2D"},
    {17000, "internalskinning.compute", "ComputeShader"},
};

// The table order on {name, type}: names by strcmp, then no type first, then class ID.
int CompareKeys(const char* leftName, const TypeRecord* leftType, const char* rightName, const TypeRecord* rightType)
{
    // The name decides first, so rows that share a name lie next to each other and only the type
    // separates them, as with the Material, Font and Texture2D rows of "Arial.ttf".
    if (const int byName = std::strcmp(leftName, rightName); byName != 0)
        return byName;
    if (leftType == rightType)
        return 0;
    if (leftType == nullptr)
        return -1;
    if (rightType == nullptr)
        return 1;
    if (leftType->classID != rightType->classID)
        return leftType->classID < rightType->classID ? -1 : 1;
    // Two different type records with the same class ID count as the same key.
    return 0;
}

// The first entry not ordered before the key.
size_t LowerBound(const dynamic_array<BuiltinResourceEntry>& entries, const char* name, const TypeRecord* type)
{
    // Entries before low are ordered before the key, and entries from high on are not. With
    // Cube.fbx, Plane.fbx and Quad.fbx of one type and Plane.fbx as the key, middle 1 is not
    // smaller, so high becomes 1; middle 0 is smaller, so low becomes 1, and the result is 1. A
    // key after all entries gives the size, which callers must check before they index.
    size_t low = 0;
    size_t high = entries.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (CompareKeys(entries[middle].name, entries[middle].type, name, type) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Owned here: null before CreateBuiltinResourceTable and again after DestroyBuiltinResourceTable.
BuiltinResourceTable* s_BuiltinResourceTable = nullptr;

void CreateTableEntry(void*) { CreateBuiltinResourceTable(); }
void DestroyTableEntry(void*) { DestroyBuiltinResourceTable(); }

RegisterRuntimeInitializeAndCleanup s_BuiltinResourceTableEntry(CreateTableEntry, DestroyTableEntry, kRuntimeInitializeOrderDefault);
} // namespace

BuiltinResourceTable::BuiltinResourceTable() : m_Entries(kMemResource), m_FileName(kBuiltinResourceFileName, kMemResource), m_Ready(false)
{
    // Named from the start, so that rows added before Initialize map to the built-in file too.
}

BuiltinResourceTable::~BuiltinResourceTable() = default;

// Needs the type registry and the object store to be running, since each row asks both. If a class
// name yields a null type, its row is filed under no type and a lookup with a real type does not
// find it.
void BuiltinResourceTable::Initialize()
{
    m_FileName = kBuiltinResourceFileName;
    m_Ready = true;
    // A repeated call therefore rebuilds the table instead of doubling its rows. Rows that were
    // added by hand before the call are dropped as well.
    m_Entries.clear();
    m_Entries.reserve(sizeof(kBuiltinRows) / sizeof(kBuiltinRows[0]));
    for (const BuiltinRow& row : kBuiltinRows)
        AddResource(row.localIdentifier, row.name, FindTypeByName(row.className));
}

void BuiltinResourceTable::AddResource(int64_t localIdentifier, const char* name, const TypeRecord* type)
{
    if (name == nullptr)
    {
        MORIX_LOG_ERROR("A built-in resource (local identifier %lld) was added without a name", static_cast<long long>(localIdentifier));
        return;
    }
    InstanceID instanceID = 0;
    if (ObjectStore* store = GetObjectStorePtr())
    {
        // The store is locked just for the ID request; the table itself has no lock of its own.
        store->Lock();
        instanceID = store->InstanceIDForFileObject(m_FileName, localIdentifier);
        store->Unlock();
    }
    else
    {
        // The row is still inserted, with instance ID 0. FindInstanceID then answers 0 for it, the
        // same answer as for a name that is not in the table.
        MORIX_LOG_ERROR("The built-in resource %s gets no instance ID: there is no object store", name);
    }
    // After the equivalent entries, so that equal keys keep the order they were added in and
    // the table is sorted whenever it is searched.
    size_t position = LowerBound(m_Entries, name, type);
    // LowerBound gives the first equal entry, so the loop steps over the rest. If two entries with
    // this key sit at 4 and 5, the search gives 4 and the new entry goes in at 6.
    while (position < m_Entries.size() && CompareKeys(m_Entries[position].name, m_Entries[position].type, name, type) == 0)
        ++position;
    m_Entries.insert(m_Entries.begin() + position, BuiltinResourceEntry{name, type, localIdentifier, instanceID});
}

InstanceID BuiltinResourceTable::FindInstanceID(const TypeRecord* type, const String& name) const
{
    const size_t position = LowerBound(m_Entries, name.c_str(), type);
    if (position == m_Entries.size())
        return 0;
    const BuiltinResourceEntry& entry = m_Entries[position];
    // The lower bound may be the next larger key, so equality is tested before its ID is used.
    // Among equal keys the one added first wins. The type must match by class ID: asking for a
    // base class does not find an entry of a derived one.
    return CompareKeys(entry.name, entry.type, name.c_str(), type) == 0 ? entry.instanceID : 0;
}

Object* BuiltinResourceTable::GetResource(const TypeRecord* type, const String& name)
{
    // Before Initialize, other names get null without an error message. "Soft.psd" passes through,
    // but it still needs a row added by hand to be found.
    if (!m_Ready && name != kLookedUpBeforeReady)
        return nullptr;

    const InstanceID instanceID = FindInstanceID(type, name);
    if (instanceID != 0)
    {
        // An object that is already in memory is reused; loading is the fallback.
        Object* object = FindInInstanceIDMap(instanceID, false);
        if (object == nullptr)
            object = LoadObjectByInstanceID(instanceID);
        // The loaded object is checked against the requested type, since the entry records only
        // what the row claimed. A null type fails here even when an entry without a type was
        // found, so callers have to name one.
        if (object != nullptr && type != nullptr && TypeRecord::IsDerivedFrom(object->GetTypeRecord(), type))
            return object;
    }
    // Reached when the key is absent, when loading fails and when the object has the wrong type;
    // the message does not tell these apart.
    MORIX_LOG_ERROR("The resource %s could not be loaded from the resource file!", name.c_str());
    return nullptr;
}

void BuiltinResourceTable::UnloadAll()
{
    // Only objects that are in memory are deleted; looking them up by ID avoids loading one just
    // to destroy it. The table stays marked ready, so a later GetResource logs an error instead of
    // returning null quietly.
    for (const BuiltinResourceEntry& entry : m_Entries)
        if (Object* object = FindInInstanceIDMap(entry.instanceID, false))
            Object::Delete(object);
    m_Entries.clear();
}

BuiltinResourceTable* GetBuiltinResourceTable() { return s_BuiltinResourceTable; }

void CreateBuiltinResourceTable()
{
    // A second call keeps the existing table and its entries.
    if (s_BuiltinResourceTable == nullptr)
        s_BuiltinResourceTable = MORIX_NEW(BuiltinResourceTable, kMemResource);
}

void DestroyBuiltinResourceTable()
{
    if (s_BuiltinResourceTable == nullptr)
        return;
    // Deletes the table and its entries but not the objects they name; UnloadAll is the step that
    // deletes those.
    MORIX_DELETE(s_BuiltinResourceTable, kMemResource);
    s_BuiltinResourceTable = nullptr;
}

void InitializeBuiltinResources()
{
    if (s_BuiltinResourceTable == nullptr)
    {
        MORIX_LOG_ERROR("The built-in resources cannot be filled in: the built-in resource table does not exist");
        return;
    }
    s_BuiltinResourceTable->Initialize();
}
// Searches the fixed rows rather than the table, so it works before the table exists and ignores
// rows added by hand. Both texts must match and neither may be null: "Arial.ttf" with "Font" gives
// 10102, while with "Texture2D" it gives 10103. The result 0 means no match, as no row uses that
// identifier.
int64_t BuiltinResourcePathID(const char* name, const char* className)
{
    for (const BuiltinRow& row : kBuiltinRows)
        if (std::strcmp(row.name, name) == 0 && std::strcmp(row.className, className) == 0)
            return row.localIdentifier;
    return 0;
}
} // namespace morix
