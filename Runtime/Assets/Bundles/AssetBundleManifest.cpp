/*
 * Holds a manifest of asset bundles as tables keyed by an integer index: names, infos with a hash
 * and dependency indices, and the indices of bundles with a variant. Queries turn a bundle name
 * into its index, read the info for that index, and turn dependency indices back into sorted
 * names. The name and info tables must stay ascending by index without repeats, because they are
 * searched by bisection; inserts keep that order and Transfer restores it after a read. Several
 * queries add an empty entry for an index they miss, so they can change the tables, and no lock is
 * taken here.
 */
#include "Runtime/Assets/Bundles/AssetBundleManifest.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TransferPair.h"

namespace morix
{
namespace
{
using NamePair = TransferPair<int32_t, String>;
using InfoPair = TransferPair<int32_t, AssetBundleInfo>;

// Equal neighbours fail as well, so a repeated index such as 1, 1 counts as out of order. An empty
// or single-entry table passes.
template<class Entry>
bool IsStrictlyAscending(const dynamic_array<Entry>& entries)
{
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].index >= entries[i].index)
            return false;
    return true;
}

// Sorted by index; of equal indices the one stored first stays.
template<class Entry>
void SortKeepingFirst(dynamic_array<Entry>& entries)
{
    // The sort must be stable for std::unique to keep the entry stored first. (3, a), (1, b), (3,
    // c) becomes (1, b), (3, a), (3, c) and then (1, b), (3, a).
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.index == b.index; }),
                  entries.end());
}

// The first position whose index is not below the given one, or the size when all are below. For
// indices 1, 4, 7, asking for 4 gives 1, 5 gives 2 and 8 gives 3. Callers must still compare the
// index found there.
template<class Entry>
size_t LowerBoundOfIndex(const dynamic_array<Entry>& entries, int32_t index)
{
    const Entry* position =
        std::lower_bound(entries.begin(), entries.end(), index, [](const Entry& entry, int32_t key) { return entry.index < key; });
    return static_cast<size_t>(position - entries.begin());
}

// "UI\Main" becomes "ui/main". Only the name asked for passes through here; stored names are
// compared as they are, so a name must be stored in lower case with '/' to be found.
String NormalisedBundleName(const String& name)
{
    String normalised(name.c_str(), name.length(), kMemTempAlloc);
    char* characters = normalised.GetMutableData();
    for (size_t i = 0; i < normalised.length(); ++i)
        characters[i] = characters[i] == '\\' ? '/' : ToLowerAscii(characters[i]);
    return normalised;
}

void SortNames(dynamic_array<String>& names)
{
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return String::Less(a, b); });
}
} // namespace

template<class TransferFunction>
void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(AssetBundleHash, "AssetBundleHash");
    transfer.TransferWithTypeString(AssetBundleDependencies, "AssetBundleDependencies", "set");
}

MORIX_IMPLEMENT_TYPE_RECORD(AssetBundleManifest);

AssetBundleManifest::AssetBundleManifest(MemoryLabel label)
    : NamedObject(label)
    , m_AssetBundleInfos(label)
    , m_AssetBundleNames(label)
    , m_AssetBundlesWithVariant(label)
{
    SetHideFlags(kHideFlagsHiddenAndNotSaved);
}

AssetBundleManifest::~AssetBundleManifest()
{
    // Every name's reference goes before the storage.
    m_AssetBundleNames.clear();
    m_AssetBundleInfos.clear();
}

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);

    // A tolerant read that finds a container missing keeps what the manifest holds.
    dynamic_array<NamePair> names(kMemTempAlloc);
    names.reserve(m_AssetBundleNames.size());
    // Filled before the transfer in both directions: a write sends these pairs, and a read starts
    // from them. A name without characters goes out as the empty string.
    for (const NameEntry& entry : m_AssetBundleNames)
        names.push_back(NamePair{entry.index, String(entry.name.c_str() != nullptr ? entry.name.c_str() : "", kMemTempAlloc)});
    transfer.TransferWithTypeString(names, "AssetBundleNames", "map");
    if constexpr (TransferFunction::IsReading())
    {
        // The table is rebuilt from the pairs in the order they were read, which may not be
        // ascending until RepairStoredOrder has run.
        m_AssetBundleNames.clear();
        m_AssetBundleNames.reserve(names.size());
        for (const NamePair& pair : names)
            m_AssetBundleNames.push_back(NameEntry{pair.first, InternedString(pair.second.c_str(), kMemString)});
    }

    transfer.TransferWithTypeString(m_AssetBundlesWithVariant, "AssetBundlesWithVariant", "set");

    dynamic_array<InfoPair> infos(kMemTempAlloc);
    infos.reserve(m_AssetBundleInfos.size());
    for (const InfoEntry& entry : m_AssetBundleInfos)
        infos.push_back(InfoPair{entry.index, entry.info});
    transfer.TransferWithTypeString(infos, "AssetBundleInfos", "map");
    if constexpr (TransferFunction::IsReading())
    {
        m_AssetBundleInfos.clear();
        m_AssetBundleInfos.reserve(infos.size());
        for (InfoPair& pair : infos)
            m_AssetBundleInfos.push_back(InfoEntry{pair.first, pair.second});
        // Runs last, when both tables are filled. Every later search by index depends on it.
        RepairStoredOrder();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AssetBundleManifest);

// Names the manifest for a log message: the path the object store knows, or the object's own name
// when there is no store or no path.
String AssetBundleManifest::DescribeSource() const
{
    if (ObjectStore* store = GetObjectStorePtr())
    {
        const String path = store->PathOfInstanceID(GetInstanceID());
        if (!path.empty())
            return path;
    }
    String name("<manifest '");
    name += GetName();
    name += "'>";
    return name;
}

// Sorts only the table that needs it and logs one warning for both. The variant indices are left
// alone, as they are walked from start to end and not searched.
void AssetBundleManifest::RepairStoredOrder()
{
    const bool namesInOrder = IsStrictlyAscending(m_AssetBundleNames);
    const bool infosInOrder = IsStrictlyAscending(m_AssetBundleInfos);
    if (namesInOrder && infosInOrder)
        return;
    if (!namesInOrder)
        SortKeepingFirst(m_AssetBundleNames);
    if (!infosInOrder)
        SortKeepingFirst(m_AssetBundleInfos);
    const String source = DescribeSource();
    MORIX_LOG_WARNING("The AssetBundleManifest in '%s' stores bundle indices out of ascending order; they were sorted, keeping the first "
                      "entry of each repeated index",
                      source.c_str());
}

// Never inserts, unlike FindOrInsertInfo, so a walk may hold the pointer while it looks up further
// infos. The pointer goes into the table's storage and is good only until the next insert or
// clear.
const AssetBundleInfo* AssetBundleManifest::FindInfo(int32_t index) const
{
    const size_t position = LowerBoundOfIndex(m_AssetBundleInfos, index);
    if (position == m_AssetBundleInfos.size() || m_AssetBundleInfos[position].index != index)
        return nullptr;
    return &m_AssetBundleInfos[position].info;
}

// An index without an info gets a default one at its sorted position. The reference points into
// the table, so it must not be kept across another insert.
AssetBundleInfo& AssetBundleManifest::FindOrInsertInfo(int32_t index)
{
    const size_t position = LowerBoundOfIndex(m_AssetBundleInfos, index);
    if (position == m_AssetBundleInfos.size() || m_AssetBundleInfos[position].index != index)
        m_AssetBundleInfos.insert(m_AssetBundleInfos.begin() + position, InfoEntry{index, AssetBundleInfo()});
    return m_AssetBundleInfos[position].info;
}

// An index without a name gets an empty one, which stays in the table. The result is never null;
// callers copy it into a String at once, before the next call can insert.
const char* AssetBundleManifest::FindOrInsertName(int32_t index)
{
    const size_t position = LowerBoundOfIndex(m_AssetBundleNames, index);
    if (position == m_AssetBundleNames.size() || m_AssetBundleNames[position].index != index)
        m_AssetBundleNames.insert(m_AssetBundleNames.begin() + position, NameEntry{index, InternedString("", kMemString)});
    const char* name = m_AssetBundleNames[position].name.c_str();
    return name != nullptr ? name : "";
}

int32_t AssetBundleManifest::GetAssetBundleIndex(const String& name) const
{
    const String normalised = NormalisedBundleName(name);
    // A linear search, because the table is ordered by index and not by name. If a name is stored
    // twice, the lowest index is returned.
    for (const NameEntry& entry : m_AssetBundleNames)
    {
        const char* stored = entry.name.c_str();
        if (std::strcmp(stored != nullptr ? stored : "", normalised.c_str()) == 0)
            return entry.index;
    }
    return -1;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const String& name)
{
    const int32_t index = GetAssetBundleIndex(name);
    // -1 means not found, so it cannot serve as a bundle's index. An unknown name gets a warning
    // and a default hash; a known name without an info gets a default hash without a warning.
    if (index == -1)
    {
        MORIX_LOG_WARNING("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.", name.c_str());
        return Hash128();
    }
    return FindOrInsertInfo(index).AssetBundleHash;
}

void AssetBundleManifest::GetDirectDependencies(const String& name, dynamic_array<String>& output)
{
    output.clear();
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    // A copy: naming a dependency may insert into the name table, not the info table, but the
    // list is read while names are looked up.
    const dynamic_array<int32_t> dependencies(FindOrInsertInfo(index).AssetBundleDependencies, kMemTempAlloc);
    for (int32_t dependency : dependencies)
        output.push_back(String(FindOrInsertName(dependency)));
    SortNames(output);
}

// Collects direct and indirect dependencies, each once. With 0 depending on 1 and 2, 1 on 2, and 2
// back on 0, the set becomes 0, 1, 2, and removing the start leaves 1 and 2.
void AssetBundleManifest::GetAllDependencies(const String& name, dynamic_array<String>& output)
{
    output.clear();
    const int32_t start = GetAssetBundleIndex(name);
    if (start == -1)
        return;
    std::set<int32_t> collected;
    dynamic_array<int32_t> stack(kMemTempAlloc);
    stack.push_back(start);
    while (!stack.empty())
    {
        const int32_t index = stack.back();
        stack.pop_back();
        const AssetBundleInfo* info = FindInfo(index);
        // A dependency without an info ends its branch but is still reported, since it was
        // collected when it was pushed.
        if (info == nullptr)
            continue;
        // Pushed in reverse, so the walk visits them in stored order, depth first.
        for (size_t i = info->AssetBundleDependencies.size(); i-- > 0;)
        {
            const int32_t dependency = info->AssetBundleDependencies[i];
            // Marked when pushed and not when popped, so an index shared by several bundles is
            // stacked once and a cycle comes to an end.
            if (collected.insert(dependency).second)
                stack.push_back(dependency);
        }
    }
    // The start is in the set only if a cycle led back to it; a bundle is not listed as its own
    // dependency.
    collected.erase(start);
    // Names are looked up only after the walk, because the lookup may insert into the name table.
    // The set yields ascending indices, so the names still need their own sort.
    for (int32_t index : collected)
        output.push_back(String(FindOrInsertName(index)));
    SortNames(output);
}

void AssetBundleManifest::GetAllAssetBundles(dynamic_array<String>& output) const
{
    output.clear();
    for (const NameEntry& entry : m_AssetBundleNames)
        output.push_back(String(entry.name.c_str() != nullptr ? entry.name.c_str() : ""));
    SortNames(output);
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(dynamic_array<String>& output)
{
    output.clear();
    const dynamic_array<int32_t> withVariant(m_AssetBundlesWithVariant, kMemTempAlloc);
    // An index that has no name contributes an empty string, so the output has one entry for each
    // stored index.
    for (int32_t index : withVariant)
        output.push_back(String(FindOrInsertName(index)));
    SortNames(output);
}

// Replaces the name of a listed index, or inserts at the lower bound so that the table stays
// ascending whatever order the indices are set in.
void AssetBundleManifest::SetAssetBundleName(int32_t index, const char* name)
{
    const size_t position = LowerBoundOfIndex(m_AssetBundleNames, index);
    if (position < m_AssetBundleNames.size() && m_AssetBundleNames[position].index == index)
        m_AssetBundleNames[position].name.Assign(name, kMemString);
    else
        m_AssetBundleNames.insert(m_AssetBundleNames.begin() + position, NameEntry{index, InternedString(name, kMemString)});
}

void AssetBundleManifest::SetAssetBundleInfo(int32_t index, const Hash128& hash, const dynamic_array<int32_t>& dependencies)
{
    // Both fields are written through the reference before anything else can insert into the
    // table. Earlier dependencies are replaced, not added to.
    AssetBundleInfo& info = FindOrInsertInfo(index);
    info.AssetBundleHash = hash;
    info.AssetBundleDependencies.assign(dependencies.begin(), dependencies.end());
}

void RegisterClass_AssetBundleManifest()
{
    // Giving the base record places the class under NamedObject in the type hierarchy.
    RegisterClass<AssetBundleManifest>(
        {.className = "AssetBundleManifest", .classID = kAssetBundleManifestClassID, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(AssetBundleManifest);
} // namespace morix
