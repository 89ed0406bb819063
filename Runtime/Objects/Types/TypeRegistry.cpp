/*
 * Collects class records at start-up and numbers them so that a derivation check becomes a range
 * test on type indices. Registration copies a description into a caller-owned record and enters it
 * in the class-ID map and, unless stripped, in an open-addressed name map. AssignTypeIndices has
 * to follow: it builds a temporary tree from the base pointers, numbers it in pre-order, then
 * fills the type table and, from that, the attribute sets. Unclaimed class IDs get placeholders in
 * a separate locked map, outside the name map and the table.
 */
#include "Runtime/Objects/Types/TypeRegistry.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/Types/ClassAttributeSet.h"

namespace morix
{
namespace pseudo_types
{
TypeRecord kInt;
TypeRecord kBool;
TypeRecord kFloat;
TypeRecord kVoid;
TypeRecord kPolygon2D;
TypeRecord kVector3f;
TypeRecord kAudioMixerLiveUpdateBool;
TypeRecord kAudioMixerLiveUpdateFloat;
TypeRecord kCollision;
TypeRecord kCollision2D;
TypeRecord kMonoObject;
TypeRecord kRootMotionData;
} // namespace pseudo_types

namespace
{
using int_key_map::HashWord;
using int_key_map::IsLiveHashWord;
using int_key_map::kDeletedHashWord;
using int_key_map::kEmptyHashWord;

constexpr LogMode kConflictLogMode = kLogModeReport | kLogModeCoreError | kLogModeError;

// FNV-1a over the bytes, with the low two bits cleared. A bucket's hash field also holds the empty
// and deleted markers. Names whose hashes differ only in those bits collide here, and NamesEqual
// tells them apart.
uint32_t NameHash(const char* name)
{
    uint32_t hash = 0x811C9DC5u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
        hash = (hash ^ *c) * 16777619u;
    return hash & ~3u;
}

bool NamesEqual(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }

TypeRegistry* s_TypeRegistry = nullptr;
} // namespace

TypeRegistry::TypeRegistry()
    : m_ClassIDMap(kMemHashMap, 0)
    , m_Callbacks(kMemBaseObject)
    , m_AttributeSets(kMemBaseObject)
    , m_Placeholders(kMemHashMap, 0)
{
    m_TypeTable = static_cast<TypeTable*>(MORIX_MALLOC_ALIGNED(kMemBaseObject, sizeof(TypeTable), 8));
    if (m_TypeTable != nullptr)
        std::memset(m_TypeTable, 0, sizeof(TypeTable));
}

// Placeholders are the records the registry allocates itself, so they are deleted here; registered
// records belong to whoever passed them in.
TypeRegistry::~TypeRegistry()
{
    m_Placeholders.ForEach([](int32_t, TypeRecord* placeholder) { MORIX_DELETE(placeholder, kMemBaseObject); });
    MORIX_FREE(kMemHashMap, m_NameBuckets);
    if (m_TypeTable != nullptr)
        m_TypeTable->count = 0;
    MORIX_FREE(kMemBaseObject, m_TypeTable);
}

void TypeRegistry::RegisterType(const TypeRegistrationDesc& desc)
{
    if (desc.type == nullptr)
    {
        MORIX_LOG_ERROR("Class registration for class ID %d (%s) has no record to fill", desc.init.classID, desc.init.className);
        return;
    }
    // A clash is reported but does not stop the registration: the later class takes over the ID.
    // The message is built before the record is overwritten, because existing may be the very
    // record about to be filled.
    if (const TypeRecord* existing = m_ClassIDMap.Find(desc.init.classID))
    {
        const String message = FormatString("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                                            desc.init.classID, desc.init.className, existing->className);
        PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kConflictLogMode);
    }
    // The copy also sets typeIndex back to the value in init, unassigned by default, so indices
    // have to be assigned after the last registration.
    TypeRecord* record = desc.type;
    *record = desc.init;
    m_ClassIDMap.Erase(record->classID);
    m_ClassIDMap.Insert(record->classID, record);

    if (desc.initializeClass != nullptr || desc.postInitializeClass != nullptr || desc.cleanupClass != nullptr)
    {
        // Finds the first entry whose ID is not below this one, which keeps the array sorted. With
        // IDs 1, 4 and 8 present, ID 5 stops at position 2 and goes in before 8, while ID 4 stops
        // at position 1 and replaces that entry.
        size_t position = 0;
        while (position < m_Callbacks.size() && m_Callbacks[position].classID < record->classID)
            ++position;
        const ClassCallbacks callbacks{record->classID, desc.initializeClass, desc.postInitializeClass, desc.cleanupClass};
        if (position < m_Callbacks.size() && m_Callbacks[position].classID == record->classID)
            m_Callbacks[position] = callbacks;
        else
            m_Callbacks.insert(m_Callbacks.begin() + position, callbacks);
    }

    if (!record->isStripped)
        InsertName(record->className, record);
}

void TypeRegistry::RegisterStrippedType(int32_t classID, TypeRecord* type, const char* name, const char* classNamespace)
{
    TypeRegistrationDesc desc;
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.classID = classID;
    desc.init.isStripped = 1;
    desc.type = type;
    RegisterType(desc);
}

// These records have no base and are not stripped, so each becomes a root in AssignTypeIndices,
// takes one type index and can be found by name.
void TypeRegistry::RegisterPseudoTypes()
{
    struct PseudoType
    {
        int32_t classID;
        const char* name;
        TypeRecord* record;
    };
    static const PseudoType kPseudoTypes[] = {
        {100000, "int", &pseudo_types::kInt},
        {100001, "bool", &pseudo_types::kBool},
        {100002, "float", &pseudo_types::kFloat},
        {100011, "void", &pseudo_types::kVoid},
        {100010, "Polygon2D", &pseudo_types::kPolygon2D},
        {100005, "Vector3f", &pseudo_types::kVector3f},
        {100009, "AudioMixerLiveUpdateBool", &pseudo_types::kAudioMixerLiveUpdateBool},
        {100008, "AudioMixerLiveUpdateFloat", &pseudo_types::kAudioMixerLiveUpdateFloat},
        {100004, "Collision", &pseudo_types::kCollision},
        {100007, "Collision2D", &pseudo_types::kCollision2D},
        {100003, "MonoObject", &pseudo_types::kMonoObject},
        {100006, "RootMotionData", &pseudo_types::kRootMotionData},
    };
    for (const PseudoType& pseudo : kPseudoTypes)
    {
        TypeRegistrationDesc desc;
        desc.init.className = pseudo.name;
        desc.init.classID = pseudo.classID;
        desc.init.size = 0;
        desc.type = pseudo.record;
        RegisterType(desc);
    }
}

void TypeRegistry::GrowNameMap()
{
    const uint32_t newCapacity = m_NameCapacity == 0 ? int_key_map::kFirstGrowthCapacity : m_NameCapacity * 2;
    // Zero bytes are never-used buckets, as in the class-ID map.
    NameBucket* buckets = static_cast<NameBucket*>(MORIX_CALLOC(kMemHashMap, newCapacity, sizeof(NameBucket), 8));
    if (buckets == nullptr)
        return;
    const uint32_t mask = newCapacity - 1;
    // Deleted buckets are dropped. Live entries are already distinct, so the probe needs no name
    // comparison, just an empty bucket.
    for (uint32_t i = 0; i < m_NameCapacity; ++i)
    {
        const NameBucket& old = m_NameBuckets[i];
        if (!IsLiveHashWord(old.hash))
            continue;
        uint32_t index = int_key_map::FirstBucket(int_key_map::StoredHashOfWord(old.hash), mask);
        for (uint32_t step = 1; buckets[index].hash != kEmptyHashWord; ++step)
            index = (index + step) & mask;
        buckets[index] = old;
    }
    MORIX_FREE(kMemHashMap, m_NameBuckets);
    m_NameBuckets = buckets;
    m_NameCapacity = newCapacity;
    // The budget counts the never-used buckets that may still be filled before the table is two
    // thirds full. Growing from 64 to 128 buckets with 42 names gives 85 - 42 = 43.
    m_NameFreeBudget = static_cast<uint32_t>(uint64_t(newCapacity) * 2 / 3) - m_NameCount;
}

// Adds the name or, when it is already present, points its bucket at the new record. The map keeps
// the pointer and not a copy of the text, so the string has to live as long as the registry.
void TypeRegistry::InsertName(const char* name, TypeRecord* record)
{
    if (m_NameFreeBudget == 0)
        GrowNameMap();
    if (m_NameFreeBudget == 0)
        return;
    const uint32_t hash = NameHash(name);
    const uint32_t wanted = HashWord(hash);
    const uint32_t mask = m_NameCapacity - 1;
    uint32_t index = int_key_map::FirstBucket(hash, mask);
    NameBucket* firstDeleted = nullptr;
    // The step grows by one each time, giving offsets 0, 1, 3, 6, 10 from the first bucket. With a
    // power-of-two capacity this visits each bucket once within the loop bound.
    for (uint32_t step = 1; step <= m_NameCapacity; ++step)
    {
        NameBucket& bucket = m_NameBuckets[index];
        if (bucket.hash == kEmptyHashWord)
        {
            // A deleted bucket is reused only once an empty one proves the name absent; filling it
            // at first sight could leave a second entry for the name further along. Reuse costs no
            // budget, as no never-used bucket is consumed.
            NameBucket* target = firstDeleted != nullptr ? firstDeleted : &bucket;
            if (firstDeleted == nullptr)
                --m_NameFreeBudget;
            *target = NameBucket{wanted, name, record};
            ++m_NameCount;
            return;
        }
        if (bucket.hash == kDeletedHashWord)
        {
            if (firstDeleted == nullptr)
                firstDeleted = &bucket;
        }
        else if (bucket.hash == wanted && NamesEqual(bucket.name, name))
        {
            bucket.name = name;
            bucket.record = record;
            return;
        }
        index = (index + step) & mask;
    }
}

const TypeRecord* TypeRegistry::FindTypeByClassID(int32_t classID) const { return m_ClassIDMap.Find(classID); }

const TypeRecord* TypeRegistry::FindTypeByName(const char* name, bool ignoreCase) const
{
    if (name == nullptr || m_NameCapacity == 0)
        return nullptr;
    // The hash depends on case, so this path scans the live buckets instead. Between names that
    // differ only in case, the one in the lowest bucket is returned.
    if (ignoreCase)
    {
        for (uint32_t i = 0; i < m_NameCapacity; ++i)
        {
            const NameBucket& bucket = m_NameBuckets[i];
            if (IsLiveHashWord(bucket.hash) && CompareIgnoreCase(bucket.name, name) == 0)
                return bucket.record;
        }
        return nullptr;
    }
    const uint32_t hash = NameHash(name);
    const uint32_t wanted = HashWord(hash);
    const uint32_t mask = m_NameCapacity - 1;
    uint32_t index = int_key_map::FirstBucket(hash, mask);
    // Has to probe in the same sequence as InsertName. A deleted bucket does not end the search,
    // because the name may lie beyond it; an empty one does.
    for (uint32_t step = 1; step <= m_NameCapacity; ++step)
    {
        const NameBucket& bucket = m_NameBuckets[index];
        if (bucket.hash == kEmptyHashWord)
            return nullptr;
        if (bucket.hash == wanted && NamesEqual(bucket.name, name))
            return bucket.record;
        index = (index + step) & mask;
    }
    return nullptr;
}

// Registered classes win over placeholders, so an ID registered after its placeholder was made
// resolves to the real record from then on. A placeholder has a null factory and no type index.
const TypeRecord* TypeRegistry::FindOrCreateTypeByClassID(int32_t classID)
{
    if (const TypeRecord* record = m_ClassIDMap.Find(classID))
        return record;

    m_PlaceholderLock.ReadLock();
    const TypeRecord* found = m_Placeholders.Find(classID);
    m_PlaceholderLock.ReadUnlock();
    if (found != nullptr)
        return found;

    m_PlaceholderLock.WriteLock();
    TypeRecord* placeholder = MORIX_NEW(TypeRecord, kMemBaseObject);
    placeholder->classID = classID;
    // Another thread may have added the ID between the read unlock and the write lock, so the
    // search is repeated; the stored record wins and this thread's own is discarded.
    if (TypeRecord* stored = m_Placeholders.Find(classID))
    {
        MORIX_DELETE(placeholder, kMemBaseObject);
        placeholder = stored;
    }
    else if (!m_Placeholders.Insert(classID, placeholder))
    {
        // The map could not make room; the caller still gets a record that cannot produce objects.
        MORIX_DELETE(placeholder, kMemBaseObject);
        placeholder = nullptr;
    }
    m_PlaceholderLock.WriteUnlock();
    if (placeholder == nullptr)
    {
        static TypeRecord s_Unplaceable;
        return &s_Unplaceable;
    }
    return placeholder;
}

// Appends to output without clearing it. The range starts at base's own index, so base can be
// among the results: index 5 with a descendant count of 3 covers 5, 6 and 7.
void TypeRegistry::FindAllDerivedTypes(const TypeRecord* base, dynamic_array<const TypeRecord*>& output, bool skipAbstract) const
{
    if (base == nullptr || base->typeIndex == kTypeIndexUnassigned)
        return;
    output.reserve(output.size() + base->descendantCount);
    const uint32_t end = base->typeIndex + base->descendantCount;
    for (uint32_t index = base->typeIndex; index < end && index < kMaxTypeIndices; ++index)
    {
        const TypeRecord* record = m_TypeTable->records[index];
        // A slot inside the range is null when a stripped class was numbered because a kept class
        // derives from it.
        if (record == nullptr || (skipAbstract && record->isAbstract))
            continue;
        output.push_back(record);
    }
}

const TypeRecord* TypeRegistry::GetTypeByIndex(uint32_t typeIndex) const
{
    if (m_TypeTable == nullptr || typeIndex >= m_TypeTable->count || typeIndex >= kMaxTypeIndices)
        return nullptr;
    return m_TypeTable->records[typeIndex];
}

namespace
{
// Links are positions in the nodes array, with -1 for none, because the array may move as it
// grows.
struct TreeNode
{
    TypeRecord* record;
    int32_t firstChild;
    int32_t nextSibling;
};

// While the tree is built a record's typeIndex holds its node number.
int32_t AddTreeNode(dynamic_array<TreeNode>& nodes, TypeRecord* record)
{
    // A number left from elsewhere (a base outside this registry) is not taken for a node.
    if (record->typeIndex < nodes.size() && nodes[record->typeIndex].record == record)
        return static_cast<int32_t>(record->typeIndex);
    // The base goes in first, so a parent has a lower node number than its children. This also
    // brings in stripped bases of kept classes.
    int32_t parent = -1;
    if (record->base != nullptr)
        parent = AddTreeNode(nodes, record->base);
    const int32_t node = static_cast<int32_t>(nodes.size());
    nodes.push_back(TreeNode{record, -1, -1});
    record->typeIndex = static_cast<uint32_t>(node);
    if (parent < 0)
        return node;
    // The pointer is taken after the recursion and push_back, either of which could move the
    // array. Siblings are kept in strcmp order of class name, so their numbering does not depend
    // on the order the map yields them, provided their names differ.
    int32_t* link = &nodes[parent].firstChild;
    while (*link >= 0 && std::strcmp(nodes[*link].record->className, record->className) < 0)
        link = &nodes[*link].nextSibling;
    nodes[node].nextSibling = *link;
    *link = node;
    return node;
}

// Numbers a node before its children, so a subtree fills one unbroken run. If Object has children
// Asset and Scene, and Asset has the child Mesh, the indices are Object 0, Asset 1, Mesh 2, Scene
// 3 and the counts 4, 2, 1, 1. Mesh derives from Asset since 2 - 1 is below 2; Scene does not,
// since 3 - 1 is not.
void NumberSubtree(dynamic_array<TreeNode>& nodes, int32_t node, uint32_t& counter)
{
    TypeRecord* record = nodes[node].record;
    record->typeIndex = counter++;
    for (int32_t child = nodes[node].firstChild; child >= 0; child = nodes[child].nextSibling)
        NumberSubtree(nodes, child, counter);
    record->descendantCount = counter - record->typeIndex;
}
} // namespace

void TypeRegistry::AssignTypeIndices()
{
    m_ClassIDMap.ForEach([](int32_t, TypeRecord* record) { record->typeIndex = kTypeIndexUnassigned; });

    dynamic_array<TreeNode> nodes(kMemTempAlloc);
    if (TypeRecord* objectRecord = m_ClassIDMap.Find(0))
        AddTreeNode(nodes, objectRecord);
    m_ClassIDMap.ForEach([&nodes](int32_t, TypeRecord* record) {
        if (!record->isStripped)
            AddTreeNode(nodes, record);
    });

    for (const TreeNode& node : nodes)
        node.record->typeIndex = kTypeIndexUnassigned;
    m_ClassIDMap.ForEach([](int32_t, TypeRecord* record) { record->typeIndex = kTypeIndexUnassigned; });

    uint32_t counter = 0;
    // Parents precede their children in the array and number their whole subtree, so a node still
    // unassigned here is a root.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].record->typeIndex == kTypeIndexUnassigned)
            NumberSubtree(nodes, static_cast<int32_t>(i), counter);

    // Objects cache the index in 11 bits, so an index past the table would alias another
    // class. Classes numbered past it get none, like stripped ones, and the ranges of the
    // classes kept end at the table; pre-order keeps every kept class's base kept too.
    if (counter > kMaxTypeIndices)
    {
        // With 1030 numbered classes, indices 1024 to 1029 are withdrawn and 6 classes are
        // reported, starting from the one at 1024. A kept class at 1020 with a count of 8 is cut
        // to 4.
        const char* firstRefused = "";
        for (const TreeNode& node : nodes)
        {
            TypeRecord* record = node.record;
            if (record->typeIndex >= kMaxTypeIndices)
            {
                if (record->typeIndex == kMaxTypeIndices)
                    firstRefused = record->className;
                record->typeIndex = kTypeIndexUnassigned;
                record->descendantCount = 0;
            }
            else if (record->descendantCount > kMaxTypeIndices - record->typeIndex)
                record->descendantCount = kMaxTypeIndices - record->typeIndex;
        }
        MORIX_LOG_ERROR("%u classes exceed the type table's %u entries; %u classes from %s on get no type index", counter, kMaxTypeIndices,
                        counter - kMaxTypeIndices, firstRefused);
        counter = kMaxTypeIndices;
    }
    std::memset(m_TypeTable->records, 0, sizeof(m_TypeTable->records));
    m_TypeTable->count = counter;
    for (const TreeNode& node : nodes)
        if (!node.record->isStripped && node.record->typeIndex < kMaxTypeIndices)
            m_TypeTable->records[node.record->typeIndex] = node.record;
    // Comes last because it reads the finished table and its count.
    FillClassAttributeSets();
}

void TypeRegistry::RegisterClassAttributeSet(const void* attributeKey, ClassAttributeSet* set)
{
    if (attributeKey == nullptr || set == nullptr)
        return;
    // A second call with the same set keeps the first key.
    for (const AttributeSetEntry& entry : m_AttributeSets)
        if (entry.set == set)
            return;
    m_AttributeSets.push_back(AttributeSetEntry{attributeKey, set});
}

void TypeRegistry::FillClassAttributeSets()
{
    for (const AttributeSetEntry& entry : m_AttributeSets)
    {
        entry.set->Clear();
        for (uint32_t index = 0; index < m_TypeTable->count; ++index)
        {
            const TypeRecord* record = m_TypeTable->records[index];
            if (HasClassAttribute(record, entry.attributeKey))
                entry.set->Insert(index);
        }
    }
}

void TypeRegistry::RunInitializeClass() const
{
    for (const ClassCallbacks& callbacks : m_Callbacks)
        if (callbacks.initializeClass != nullptr)
            callbacks.initializeClass();
}

void TypeRegistry::RunPostInitializeClass() const
{
    for (const ClassCallbacks& callbacks : m_Callbacks)
        if (callbacks.postInitializeClass != nullptr)
            callbacks.postInitializeClass();
}

void TypeRegistry::RunCleanupClass() const
{
    // The test reads i before the decrement, so an empty array is skipped and three entries run as
    // 2, 1, 0.
    for (size_t i = m_Callbacks.size(); i-- > 0;)
        if (m_Callbacks[i].cleanupClass != nullptr)
            m_Callbacks[i].cleanupClass();
}

TypeRegistry* GetTypeRegistryPtr() { return s_TypeRegistry; }
// Valid only between CreateTypeRegistry and DestroyTypeRegistry, as the pointer is not tested; the
// forwarders below do test it.
TypeRegistry& GetTypeRegistry() { return *s_TypeRegistry; }

void CreateTypeRegistry()
{
    if (s_TypeRegistry == nullptr)
    {
        s_TypeRegistry = MORIX_NEW(TypeRegistry, kMemBaseObject);
        RegisterBuiltinClassAttributeSets(*s_TypeRegistry);
    }
}

void DestroyTypeRegistry()
{
    MORIX_DELETE(s_TypeRegistry, kMemBaseObject);
    s_TypeRegistry = nullptr;
}

const TypeRecord* FindTypeByClassID(int32_t classID) { return s_TypeRegistry ? s_TypeRegistry->FindTypeByClassID(classID) : nullptr; }
const TypeRecord* FindTypeByName(const char* name, bool ignoreCase)
{
    return s_TypeRegistry ? s_TypeRegistry->FindTypeByName(name, ignoreCase) : nullptr;
}
const TypeRecord* FindOrCreateTypeByClassID(int32_t classID)
{
    return s_TypeRegistry ? s_TypeRegistry->FindOrCreateTypeByClassID(classID) : nullptr;
}

void FindAllDerivedTypes(const TypeRecord* base, dynamic_array<const TypeRecord*>& output, bool skipAbstract)
{
    if (s_TypeRegistry != nullptr)
        s_TypeRegistry->FindAllDerivedTypes(base, output, skipAbstract);
}

void RegisterPseudoTypes()
{
    if (s_TypeRegistry != nullptr)
        s_TypeRegistry->RegisterPseudoTypes();
}
} // namespace morix
