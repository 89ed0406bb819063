#pragma once
// AssetBundleManifest (class 290): the description of a whole set of asset bundles, loaded
// from a bundle like any asset. It numbers the bundles, names them, lists those with
// variants, and records for each bundle its 128-bit content hash and the bundles it depends
// on directly. Its containers are keyed by bundle index (never by position; indices need not
// be consecutive) and kept sorted by index, so lookups are binary searches.
//
// Names are looked up after ASCII letters become lower case and backslashes become '/', and
// compared exactly with the stored names, which are not normalised: a stored name with an
// upper-case letter or a backslash is never found. The list queries sort their output by
// byte order. A lookup that meets an index without an info or name entry inserts a default
// one (zero hash, no dependencies, empty name), so the queries are not read-only.
//
// The stored maps come from a file: a read that finds their indices out of ascending order
// (or repeated) sorts them, keeping the first entry of equal indices, and warns naming the
// file. The dependency walk keeps its own stack, so a chain of any length ends.
//
// Threads: main thread; no lock protects it, so it must not be queried while being read.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Strings/InternedString.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
struct AssetBundleInfo
{
    AssetBundleInfo() : AssetBundleDependencies(kMemDynamicArray) {}

    Hash128 AssetBundleHash;
    dynamic_array<int32_t> AssetBundleDependencies;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    // The hash and the dependencies' count.
    static constexpr size_t kMinimumStoredBytes = 20;
    static constexpr bool kTriviallyRelocatable = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

constexpr int32_t kAssetBundleManifestClassID = 290;

class AssetBundleManifest : public NamedObject
{
public:
    struct InfoEntry
    {
        int32_t index = 0;
        AssetBundleInfo info;
        static constexpr bool kTriviallyRelocatable = true;
    };
    struct NameEntry
    {
        int32_t index = 0;
        InternedString name;
        static constexpr bool kTriviallyRelocatable = true;
    };

    // Empty, hide flags 61.
    explicit AssetBundleManifest(MemoryLabel label);
    ~AssetBundleManifest() override;

    MORIX_DECLARE_TYPE_RECORD();

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // -1 for a name no stored name equals once normalised.
    int32_t GetAssetBundleIndex(const String& name) const;
    // The zero hash, with the warning "AssetBundle with name "%s" doesn't exist in the
    // AssetBundleManifest.", for an unknown name.
    Hash128 GetAssetBundleHash(const String& name);
    void GetDirectDependencies(const String& name, dynamic_array<String>& output);
    // Every bundle reachable through dependencies, the bundle itself left out.
    void GetAllDependencies(const String& name, dynamic_array<String>& output);
    void GetAllAssetBundles(dynamic_array<String>& output) const;
    void GetAllAssetBundlesWithVariant(dynamic_array<String>& output);

    const dynamic_array<InfoEntry>& GetInfos() const { return m_AssetBundleInfos; }
    const dynamic_array<NameEntry>& GetNames() const { return m_AssetBundleNames; }
    const dynamic_array<int32_t>& GetBundlesWithVariant() const { return m_AssetBundlesWithVariant; }

    // For the build and tests: entries at their sorted places (an existing index is replaced).
    void SetAssetBundleName(int32_t index, const char* name);
    void SetAssetBundleInfo(int32_t index, const Hash128& hash, const dynamic_array<int32_t>& dependencies);
    void AddBundleWithVariant(int32_t index) { m_AssetBundlesWithVariant.push_back(index); }

private:
    // The info entry of the index, a default one inserted at its sorted place when missing.
    AssetBundleInfo& FindOrInsertInfo(int32_t index);
    const AssetBundleInfo* FindInfo(int32_t index) const;
    // The name of the index, an empty one inserted when missing.
    const char* FindOrInsertName(int32_t index);
    // Sorts the maps a read left out of order, warning once.
    void RepairStoredOrder();
    String DescribeSource() const;

    dynamic_array<InfoEntry> m_AssetBundleInfos;
    dynamic_array<NameEntry> m_AssetBundleNames;
    dynamic_array<int32_t> m_AssetBundlesWithVariant;
};

// Class 290, concrete. Main thread, before type indices are assigned.
void RegisterClass_AssetBundleManifest();
} // namespace morix
