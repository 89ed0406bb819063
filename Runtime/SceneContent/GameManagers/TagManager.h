#pragma once
// TagManager: the global manager (game-manager slot 2) that owns the project's vocabulary of
// tags, layer names and sorting layers. Game objects store only numbers (a tag number, a layer
// 0 to 31) and renderers a sorting layer's unique ID; every translation between those numbers
// and names goes through here.
//
// Numbering: tags 0 to 7 are built in (4 unused), user tags are 20000 + i for the i-th stored
// tag. Layers 0 to 7 are built in and never taken from stored data; 8 to 31 are user layers.
// A sorting layer's index is its list position, its value the index minus the index of the
// "Default" layer (uniqueID 0), its ID its uniqueID.
//
// Every read starts from the built-in state (RegisterDefaultTagsAndLayers), so loading
// replaces everything with the defaults plus the data. The first registration of a name or a
// number wins; later ones leave the tables as they are and log a plain message.
//
// Threads: the tables change only while the manager is made, reset or read (main thread, or
// the loading thread while it is read); lookups only read them and take no lock.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
struct SortingLayerEntry
{
    // Entries made while reading start at 1; 0 is the "Default" layer's.
    SortingLayerEntry() : name(kMemString), uniqueID(1) {}
    SortingLayerEntry(const char* layerName, uint32_t layerID) : name(layerName), uniqueID(layerID) {}

    String name;
    uint32_t uniqueID;

    static constexpr bool kTriviallyRelocatable = true;
    static const char* GetTypeString() { return "SortingLayerEntry"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

namespace tag_manager_detail
{
// The tables' nodes live under the permanent label.
template<class T>
struct NodeAllocator
{
    using value_type = T;
    NodeAllocator() = default;
    template<class U>
    NodeAllocator(const NodeAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(MORIX_MALLOC_ALIGNED(kMemPermanent, count * sizeof(T), alignof(T))); }
    void deallocate(T* block, size_t) { MORIX_FREE(kMemPermanent, block); }
    template<class U>
    bool operator==(const NodeAllocator<U>&) const
    {
        return true;
    }
};
} // namespace tag_manager_detail

// Names ordered byte by byte as unsigned characters, the shorter first on a common prefix.
using NameToNumberMap = std::map<String, int32_t, std::less<String>, tag_manager_detail::NodeAllocator<std::pair<const String, int32_t>>>;
using NumberToNameMap =
    std::map<uint32_t, String, std::less<uint32_t>, tag_manager_detail::NodeAllocator<std::pair<const uint32_t, String>>>;

constexpr int kLayerCount = 32;
constexpr int kBuiltinLayerCount = 8;
constexpr uint32_t kFirstUserTag = 20000;
// User tags above this number are not written.
constexpr uint32_t kLastWrittenUserTag = 30000;
constexpr int32_t kTagManagerVersion = 2;

class TagManager : public GlobalGameManager
{
public:
    explicit TagManager(MemoryLabel label);
    ~TagManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    // The unused-asset collection never follows its references.
    bool SkipsReferenceTracking() const override { return true; }

    // Back to the built-in tags, layers and the "Default" sorting layer.
    void Reset() override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Tags and layers.

    // The registered name; a shared empty string when unknown.
    const String& TagToString(uint32_t tag) const;
    // -1 when unknown.
    int32_t StringToTag(const String& name) const;
    // The layer's name ("" for an unused layer); an index of 32 or more logs "Layer index out
    // of bounds" and answers a shared empty string.
    const String& LayerToString(uint32_t layer) const;
    // -1 when unknown.
    int32_t StringToLayer(const String& name) const;
    // Every tag whose name is not empty.
    NumberToNameMap GetDefinedTags() const;

    // ---- Sorting layers. Names are compared exactly; unknown names, IDs and values answer
    // 0, false or "<unknown layer>".

    int GetSortingLayerCount() const { return static_cast<int>(m_SortingLayers.size()); }
    // 0 (logged) for an index out of range.
    uint32_t GetSortingLayerUniqueID(int index) const;
    String GetSortingLayerName(int index) const;
    uint32_t GetSortingLayerIDFromValue(int value) const;
    int GetSortingLayerIndexFromValue(int value) const;
    String GetSortingLayerNameFromValue(int value) const;
    uint32_t GetSortingLayerIDFromName(const String& name) const;
    int GetSortingLayerValueFromName(const String& name) const;
    int GetSortingLayerValueFromID(uint32_t uniqueID) const;
    // "Default" for ID 0, whatever the entry is called.
    String GetSortingLayerNameFromID(uint32_t uniqueID) const;
    bool IsSortingLayerIDValid(uint32_t uniqueID) const;
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }

    // ---- Registration (the reset and the reads use these; engine code may too).

    void RegisterDefaultTag(uint32_t tag, const String& name);
    // Layers 0 to 31 only (others are refused with an error).
    void RegisterDefaultLayer(int layer, const String& name);
    void RegisterDefaultTagsAndLayers();
    // Inserts {"Default", 0} in front when no entry has uniqueID 0.
    void EnsureDefaultSortingLayer();
    // The first entry with uniqueID 0, or 0 when there is none.
    void FindDefaultSortingLayerIndex();

private:
    template<class TransferFunction>
    void TransferBinaryRead(TransferFunction& transfer);
    void TransferTolerantRead(TypeTreeReadTransfer& transfer);
    template<class TransferFunction>
    void TransferWrite(TransferFunction& transfer);
    void TransferDescription(TypeTreeBuildTransfer& transfer);
    // The layer names as a list, for reading into and for writing.
    dynamic_array<String> CopyLayerNames() const;
    void RegisterUserTags(const dynamic_array<String>& tags);
    void RegisterUserLayers(const dynamic_array<String>& layers);
    // The entry of value + default index, or -1.
    int IndexFromValue(int value) const;

    NameToNumberMap m_StringToTag;
    NumberToNameMap m_TagToString;
    NameToNumberMap m_StringToLayer;
    String m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex = 0;
};

// The manager in slot 2; null before loading or when the slot holds another class.
TagManager* GetTagManager();

// Class 78, concrete. Main thread, before type indices are assigned.
void RegisterClass_TagManager();
} // namespace morix
