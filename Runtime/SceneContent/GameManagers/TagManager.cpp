/*
 * Keeps the project's tags, layers and sorting layers and translates between their names, numbers
 * and IDs. Reads start from the built-in set and register the stored user entries on top, and
 * because registration never overwrites, the built-in entries win a clash. Tags live in two maps,
 * one per direction, and layers in a map plus an array of names. Sorting layers form an ordered
 * list in which the entry with unique ID 0 is the default; its cached index is the zero point for
 * sorting values, so it must be recomputed whenever the list changes.
 */
#include "Runtime/SceneContent/GameManagers/TagManager.h"

#include <algorithm>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
const char kUnknownSortingLayer[] = "<unknown layer>";
const char kDefaultSortingLayerName[] = "Default";

// Lookups return references, so the answer for "not found" must outlive the call; a static string
// does.
const String& SharedEmptyString()
{
    static const String empty;
    return empty;
}

struct BuiltinName
{
    uint32_t number;
    const char* name;
};

// Registration order is part of the reset: it decides which registration wins a clash.
constexpr BuiltinName kBuiltinTags[] = {
    // clang-format off
    {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
    // clang-format on
};
// Number 3 is missing, so that layer has an empty name after a reset.
constexpr BuiltinName kBuiltinLayers[] = {
    // clang-format off
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
    // clang-format on
};
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(TagManager);

// Registers the defaults at once, so a manager that never reads any data still answers for the
// built-in names.
TagManager::TagManager(MemoryLabel label) : GlobalGameManager(label), m_SortingLayers(kMemDynamicArray) { RegisterDefaultTagsAndLayers(); }

TagManager::~TagManager() = default;

void TagManager::Reset()
{
    GlobalGameManager::Reset();
    RegisterDefaultTagsAndLayers();
}

// Everything is cleared first because registration keeps existing entries: without that, old names
// would survive and log a clash for each built-in one.
void TagManager::RegisterDefaultTagsAndLayers()
{
    m_StringToTag.clear();
    m_TagToString.clear();
    m_StringToLayer.clear();
    for (String& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();

    m_SortingLayers.push_back(SortingLayerEntry(kDefaultSortingLayerName, 0));
    m_DefaultSortingLayerIndex = 0;

    for (const BuiltinName& tag : kBuiltinTags)
        RegisterDefaultTag(tag.number, String(tag.name));
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterDefaultLayer(static_cast<int>(layer.number), String(layer.name));
}

// Each map keeps its first entry. If the first user tag is also called "Player", number 20000
// still gives "Player", but the name keeps giving the built-in number 6. Empty names are not
// reported as a name clash, since several unused entries may share them.
void TagManager::RegisterDefaultTag(uint32_t tag, const String& name)
{
    if (!m_StringToTag.emplace(name, static_cast<int32_t>(tag)).second && !name.empty())
        PostLogMessageFormat(kLogModeInfo, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__, "Default GameObject Tag: %s already registered",
                             name.c_str());
    if (!m_TagToString.emplace(tag, name).second)
        PostLogMessageFormat(kLogModeInfo, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                             "Default GameObject Tag for name: %s already registered", name.c_str());
}

void TagManager::RegisterDefaultLayer(int layer, const String& name)
{
    // Checked before either container is touched, because the layer indexes a fixed array below.
    if (layer < 0 || layer >= kLayerCount)
    {
        MORIX_LOG_ERROR("Layer index out of bounds");
        return;
    }
    if (!m_StringToLayer.emplace(name, layer).second && !name.empty())
        PostLogMessageFormat(kLogModeInfo, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                             "Default GameObject BitMask: %s already registered", name.c_str());
    String& stored = m_LayerNames[layer];
    // An empty name means the number is free, so the first non-empty name stays. The name map may
    // already have changed by then, as the two are filled independently.
    if (stored.empty())
        stored = name;
    else
        PostLogMessageFormat(kLogModeInfo, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                             "Default GameObject BitMask for name: %s already registered", name.c_str());
}

// Guarantees that the list has an entry with ID 0, which the value lookups count from. One that is
// missing goes to the front and moves the others up by one.
void TagManager::EnsureDefaultSortingLayer()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == 0)
            return;
    }
    const SortingLayerEntry defaultLayer(kDefaultSortingLayerName, 0);
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

// Looks for the ID and not the name, so a renamed default layer is still found. With duplicates
// the first one counts.
void TagManager::FindDefaultSortingLayerIndex()
{
    m_DefaultSortingLayerIndex = 0;
    for (size_t index = 0; index < m_SortingLayers.size(); ++index)
    {
        if (m_SortingLayers[index].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = static_cast<int32_t>(index);
            return;
        }
    }
}

// ---- Lookups.

const String& TagManager::TagToString(uint32_t tag) const
{
    const NumberToNameMap::const_iterator found = m_TagToString.find(tag);
    return found != m_TagToString.end() ? found->second : SharedEmptyString();
}

// Returns -1 for an unknown name, since 0 is a real tag, "Untagged".
int32_t TagManager::StringToTag(const String& name) const
{
    const NameToNumberMap::const_iterator found = m_StringToTag.find(name);
    return found != m_StringToTag.end() ? found->second : -1;
}

// The number is unsigned, so a negative one converted by the caller becomes huge and is caught by
// the same upper bound.
const String& TagManager::LayerToString(uint32_t layer) const
{
    if (layer >= static_cast<uint32_t>(kLayerCount))
    {
        MORIX_LOG_ERROR("Layer index out of bounds");
        return SharedEmptyString();
    }
    return m_LayerNames[layer];
}

int32_t TagManager::StringToLayer(const String& name) const
{
    const NameToNumberMap::const_iterator found = m_StringToLayer.find(name);
    return found != m_StringToLayer.end() ? found->second : -1;
}

// Returns a copy without the unnamed tags, so the caller may change it freely and it does not
// follow later registrations.
NumberToNameMap TagManager::GetDefinedTags() const
{
    NumberToNameMap defined;
    for (const auto& [number, name] : m_TagToString)
    {
        if (!name.empty())
            defined.emplace(number, name);
    }
    return defined;
}

// A value is a position relative to the default layer. With the layers Back, Default, Front the
// default index is 1: value -1 gives index 0, value 1 gives index 2, and value 2 gives index 3,
// which is out of range and answers -1.
int TagManager::IndexFromValue(int value) const
{
    // Added in 64 bits so that a value near the limits of int cannot overflow before the range
    // check.
    const int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return -1;
    return static_cast<int>(index);
}

// Takes a plain list index, not a value relative to the default layer. Out of range it logs and
// returns 0, the default layer's ID, while GetSortingLayerName answers a placeholder without
// logging.
uint32_t TagManager::GetSortingLayerUniqueID(int index) const
{
    if (index < 0 || index >= GetSortingLayerCount())
    {
        MORIX_LOG_ERROR("Sorting layer index %d out of bounds (%d sorting layers)", index, GetSortingLayerCount());
        return 0;
    }
    return m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

String TagManager::GetSortingLayerName(int index) const
{
    if (index < 0 || index >= GetSortingLayerCount())
        return String(kUnknownSortingLayer);
    return m_SortingLayers[static_cast<size_t>(index)].name;
}

uint32_t TagManager::GetSortingLayerIDFromValue(int value) const
{
    const int index = IndexFromValue(value);
    return index < 0 ? 0 : m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

int TagManager::GetSortingLayerIndexFromValue(int value) const
{
    const int index = IndexFromValue(value);
    // The fallback is list index 0, the first layer, which is the default one only when that comes
    // first.
    return index < 0 ? 0 : index;
}

String TagManager::GetSortingLayerNameFromValue(int value) const
{
    const int index = IndexFromValue(value);
    return index < 0 ? String(kUnknownSortingLayer) : m_SortingLayers[static_cast<size_t>(index)].name;
}

uint32_t TagManager::GetSortingLayerIDFromName(const String& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.name == name)
            return entry.uniqueID;
    }
    return 0;
}

// The inverse of IndexFromValue: with Back, Default, Front, the name "Front" is at index 2 and
// gives 2 - 1 = 1. Unknown and empty names give 0, the same as the default layer, so callers
// cannot tell them apart.
int TagManager::GetSortingLayerValueFromName(const String& name) const
{
    if (name.empty())
        return 0;
    for (size_t index = 0; index < m_SortingLayers.size(); ++index)
    {
        if (m_SortingLayers[index].name == name)
            return static_cast<int>(index) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

int TagManager::GetSortingLayerValueFromID(uint32_t uniqueID) const
{
    // The default layer's value is 0 by definition, so no search is needed.
    if (uniqueID == 0)
        return 0;
    for (size_t index = 0; index < m_SortingLayers.size(); ++index)
    {
        if (m_SortingLayers[index].uniqueID == uniqueID)
            return static_cast<int>(index) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

String TagManager::GetSortingLayerNameFromID(uint32_t uniqueID) const
{
    // ID 0 always answers the fixed name, even if the stored default entry is named otherwise.
    if (uniqueID == 0)
        return String(kDefaultSortingLayerName);
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return entry.name;
    }
    return String(kUnknownSortingLayer);
}

bool TagManager::IsSortingLayerIDValid(uint32_t uniqueID) const
{
    // Valid without a search, because both a reset and a read leave an entry with ID 0 in the
    // list.
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return true;
    }
    return false;
}

// ---- Serialization.

dynamic_array<String> TagManager::CopyLayerNames() const
{
    dynamic_array<String> names(kMemTempAlloc);
    names.reserve(kLayerCount);
    for (const String& name : m_LayerNames)
        names.push_back(name);
    return names;
}

// A tag's number comes only from its position: element 0 becomes 20000 and element 3 becomes
// 20003. Empty elements are registered too, so they keep the later numbers in place.
void TagManager::RegisterUserTags(const dynamic_array<String>& tags)
{
    for (size_t index = 0; index < tags.size(); ++index)
        RegisterDefaultTag(kFirstUserTag + static_cast<uint32_t>(index), tags[index]);
}

void TagManager::RegisterUserLayers(const dynamic_array<String>& layers)
{
    // Built-in layers keep their names whatever the data says, and only 32 layers exist.
    const int count = static_cast<int>(std::min<size_t>(layers.size(), kLayerCount));
    // Stored names below kBuiltinLayerCount are skipped; a list shorter than that registers
    // nothing.
    for (int layer = kBuiltinLayerCount; layer < count; ++layer)
        RegisterDefaultLayer(layer, layers[static_cast<size_t>(layer)]);
}

template<class TransferFunction>
void TagManager::TransferWrite(TransferFunction& transfer)
{
    // Ascending numbers, so element i reads back as 20000 + i when nothing was left out.
    const bool skipEmpty = transfer.HasFlag(kTransferOptionFileLocalReferences);
    dynamic_array<String> tags(kMemTempAlloc);
    for (const auto& [number, name] : m_TagToString)
    {
        if (number < kFirstUserTag || number > kLastWrittenUserTag)
            continue;
        // Leaving out an empty tag moves the later ones down: "A", "", "B" at 20000 to 20002 are
        // written as two elements, and "B" then reads back as 20001.
        if (skipEmpty && name.empty())
            continue;
        tags.push_back(name);
    }
    transfer.Transfer(tags, "tags");
    dynamic_array<String> layers = CopyLayerNames();
    transfer.Transfer(layers, "layers");
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template<class TransferFunction>
void TagManager::TransferBinaryRead(TransferFunction& transfer)
{
    // The reset must come before the first field: old user entries would otherwise block the names
    // being read. The fields are then read in the order TransferWrite writes them, which the two
    // must keep in step.
    RegisterDefaultTagsAndLayers();
    dynamic_array<String> tags(kMemTempAlloc);
    transfer.Transfer(tags, "tags");
    RegisterUserTags(tags);
    dynamic_array<String> layers = CopyLayerNames();
    transfer.Transfer(layers, "layers");
    RegisterUserLayers(layers);
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    // Ensuring comes before finding, so that the search always has an entry with ID 0 to find.
    EnsureDefaultSortingLayer();
    FindDefaultSortingLayerIndex();
}

void TagManager::TransferTolerantRead(TypeTreeReadTransfer& transfer)
{
    RegisterDefaultTagsAndLayers();
    dynamic_array<String> tags(kMemTempAlloc);
    transfer.Transfer(tags, "tags");
    // Fields may be absent here, so user entries are registered only when their field was really
    // read; otherwise the defaults set above remain.
    if (transfer.DidReadLastField())
        RegisterUserTags(tags);

    if (transfer.IsStoredVersion(1))
    {
        // The first layout stored every layer as a field of its own.
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            const String fieldName =
                layer < kBuiltinLayerCount ? FormatString("Builtin Layer %d", layer) : FormatString("User Layer %d", layer);
            String name(m_LayerNames[layer]);
            transfer.Transfer(name, fieldName.c_str());
            // Built-in fields are read as well, but their stored names are dropped.
            if (transfer.DidReadLastField() && layer >= kBuiltinLayerCount)
                RegisterDefaultLayer(layer, name);
        }
    }
    else
    {
        dynamic_array<String> layers = CopyLayerNames();
        transfer.Transfer(layers, "layers");
        if (transfer.DidReadLastField())
            RegisterUserLayers(layers);
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    EnsureDefaultSortingLayer();
    FindDefaultSortingLayerIndex();
}

// Presents the same fields in the same order as TransferWrite. The tag list can stay empty,
// because the description concerns the fields and not their contents.
void TagManager::TransferDescription(TypeTreeBuildTransfer& transfer)
{
    dynamic_array<String> tags(kMemTempAlloc);
    transfer.Transfer(tags, "tags");
    dynamic_array<String> layers = CopyLayerNames();
    transfer.Transfer(layers, "layers");
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // Set before the branches, since the tolerant read goes on to ask which version was stored.
    transfer.SetVersion(kTagManagerVersion);
    // The two type tree kinds are matched by their exact type ahead of the general reading and
    // writing tests, so they take their own paths whatever those tests would answer.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        TransferTolerantRead(transfer);
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        TransferDescription(transfer);
    else if constexpr (TransferFunction::IsReading())
        TransferBinaryRead(transfer);
    else if constexpr (TransferFunction::IsWriting())
        TransferWrite(transfer);
    else
    {
        // The remapping pass: names hold no object references.
        (void)transfer;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TagManager);

// Returns null when the slot is empty or holds an object of another class, so callers that may run
// before the managers are loaded must check.
TagManager* GetTagManager()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotTagManager);
    if (manager == nullptr || !manager->IsDerivedFrom(TagManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<TagManager*>(manager);
}

void RegisterClass_TagManager()
{
    RegisterClass<TagManager>(
        {.className = "TagManager", .classID = 78, .base = &GlobalGameManager::s_TypeRecord, .attributes = kNoFollowClassAttributeList});
}
MORIX_REGISTER_CORE_CLASS(TagManager);
} // namespace morix
