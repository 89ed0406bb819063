#pragma once
// ResourceManager: the global manager (class 147, manager slot 12) that the build writes into
// the global managers file: every asset scripts may load by path, and per asset the objects it
// depends on, so that a load brings those in (scripts first) before the asset is handed out.
//
// The container is an ordered multimap from a path to an object: keys compare byte by byte
// as unsigned bytes (the shorter first when one is a prefix of the other), equal keys keep
// the order they were inserted in, which is the stored order. Keys are stored in lower case;
// FindPath lower-cases the query (ASCII letters only) and looks up that exact key: no
// extension is added or removed, and backslashes are the caller's to turn into slashes.
//
// The dependency table is sorted by the asset's instance ID after every read, so it is
// searched by binary search. Both walks over it (LoadDependencies, CollectDependencies) keep
// their own stack, so a chain of any depth read from a file cannot exhaust the thread's.
//
// Threads: main thread.

#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
struct ResourceManager_Dependency
{
    ResourceManager_Dependency() : m_Dependencies(kMemResource) {}

    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    // The object reference and the dependencies' count.
    static constexpr size_t kMinimumStoredBytes = 16;
    static constexpr bool kTriviallyRelocatable = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ResourceManager : public GlobalGameManager
{
public:
    struct ByteOrder
    {
        bool operator()(const String& a, const String& b) const { return String::Less(a, b); }
    };
    using Container = std::multimap<String, InstanceID, ByteOrder, LabelledAllocator<std::pair<const String, InstanceID>, kMemResource>>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;

    explicit ResourceManager(MemoryLabel label);
    ~ResourceManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    // The unused-asset collection never follows its references.
    bool SkipsReferenceTracking() const override { return true; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The entries stored under the path in lower case, in their stored order.
    Range FindPath(const String& path) const;
    // Every entry in key order.
    Range AllEntries() const;

    // Makes sure every dependency of the ID, transitively, is in memory: every script first
    // (however deep), then everything else. The ID itself is not loaded.
    void LoadDependencies(InstanceID instanceID) const;
    // Appends the ID and every transitive dependency the list does not hold yet, depth first.
    void CollectDependencies(InstanceID instanceID, dynamic_array<InstanceID>& list) const;

    // For the build and tests: an entry after the equal ones, and a dependency record (the
    // table is sorted again).
    void AddEntry(const String& path, InstanceID instanceID);
    void AddDependencies(InstanceID instanceID, const InstanceID* dependencies, size_t count);
    const Container& GetContainer() const { return m_Container; }
    const dynamic_array<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }

private:
    // The record of the ID, or null.
    const ResourceManager_Dependency* FindDependencies(InstanceID instanceID) const;
    void SortDependentAssets();
    // One pass of LoadDependencies.
    void LoadDependenciesPass(InstanceID instanceID, bool scriptsOnly) const;

    dynamic_array<ResourceManager_Dependency> m_DependentAssets;
    Container m_Container;
};

// The manager in slot 12, or null before the global managers are loaded.
ResourceManager* GetResourceManager();

// Class 147, concrete. Main thread, before type indices are assigned.
void RegisterClass_ResourceManager();
} // namespace morix
