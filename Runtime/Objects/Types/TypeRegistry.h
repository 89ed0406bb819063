#pragma once
// The class registry: every TypeRecord by class ID and by name, the type table indexed by
// type index, placeholder records for class IDs no class claims, and the three optional
// per-class callbacks.
//
// Threads: registration, AssignTypeIndices and the Run*Class calls belong to the main thread
// during start-up, before other threads use the registry. Afterwards the lookups by ID and
// name and the type table are read without locks from any thread; FindOrCreateTypeByClassID
// may be called from any thread at any time (its placeholder map has its own lock).
//
// The process has one registry (GetTypeRegistry), created by the object registry's start-up
// entry; tests may build private ones.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/ReadWriteLock.h"
#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
class ClassAttributeSet;

class TypeRegistry
{
public:
    static constexpr uint32_t kMaxTypeIndices = 1024;

    struct TypeTable
    {
        uint32_t count;
        const TypeRecord* records[kMaxTypeIndices];
    };

    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    void RegisterType(const TypeRegistrationDesc& desc);
    // The set is cleared and filled with the classes that list the key among their
    // attributes each time type indices are assigned (ClassAttributeSet.h). The set must
    // outlive the registry's use of it.
    void RegisterClassAttributeSet(const void* attributeKey, ClassAttributeSet* set);
    void RegisterStrippedType(int32_t classID, TypeRecord* type, const char* name, const char* classNamespace);
    void RegisterPseudoTypes();
    // Numbers the class tree in pre-order. Classes numbered past kMaxTypeIndices are logged
    // and left without an index (as stripped ones), so no cached index can alias another class.
    void AssignTypeIndices();

    // Ascending class-ID order for initialise and post-initialise, descending for clean-up.
    void RunInitializeClass() const;
    void RunPostInitializeClass() const;
    void RunCleanupClass() const;

    const TypeRecord* FindTypeByClassID(int32_t classID) const;
    const TypeRecord* FindTypeByName(const char* name, bool ignoreCase) const;
    const TypeRecord* FindOrCreateTypeByClassID(int32_t classID);
    void FindAllDerivedTypes(const TypeRecord* base, dynamic_array<const TypeRecord*>& output, bool skipAbstract) const;

    const TypeTable& GetTypeTable() const { return *m_TypeTable; }
    // The record at a type index, or null when none has it.
    const TypeRecord* GetTypeByIndex(uint32_t typeIndex) const;
    uint32_t GetTypeIndexCount() const { return m_TypeTable->count; }

private:
    struct NameBucket
    {
        uint32_t hash;
        const char* name;
        TypeRecord* record;
    };
    struct ClassCallbacks
    {
        int32_t classID;
        ClassCallback initializeClass;
        ClassCallback postInitializeClass;
        ClassCallback cleanupClass;
    };

    struct AttributeSetEntry
    {
        const void* attributeKey;
        ClassAttributeSet* set;
    };

    void InsertName(const char* name, TypeRecord* record);
    void FillClassAttributeSets();
    void GrowNameMap();

    TypeTable* m_TypeTable;
    IntKeyPointerMap<TypeRecord> m_ClassIDMap;
    NameBucket* m_NameBuckets = nullptr;
    uint32_t m_NameCapacity = 0;
    uint32_t m_NameCount = 0;
    uint32_t m_NameFreeBudget = 0;
    dynamic_array<ClassCallbacks> m_Callbacks; // sorted by class ID
    dynamic_array<AttributeSetEntry> m_AttributeSets;
    IntKeyPointerMap<TypeRecord> m_Placeholders;
    ReadWriteLock m_PlaceholderLock;
};

// The process's registry; null before the object registry's start-up and after its clean-up.
TypeRegistry* GetTypeRegistryPtr();
TypeRegistry& GetTypeRegistry();
// The engine's own attribute sets (the no-follow set), registered with the process's
// registry when it is created.
void RegisterBuiltinClassAttributeSets(TypeRegistry& registry);
// Used by the object registry's start-up and clean-up.
void CreateTypeRegistry();
void DestroyTypeRegistry();

// Forwarders to the process's registry.
const TypeRecord* FindTypeByClassID(int32_t classID);
const TypeRecord* FindTypeByName(const char* name, bool ignoreCase = false);
const TypeRecord* FindOrCreateTypeByClassID(int32_t classID);
void FindAllDerivedTypes(const TypeRecord* base, dynamic_array<const TypeRecord*>& output, bool skipAbstract);
void RegisterPseudoTypes();

// The pseudo types' records, for message parameter types.
namespace pseudo_types
{
extern TypeRecord kInt;
extern TypeRecord kBool;
extern TypeRecord kFloat;
extern TypeRecord kVoid;
extern TypeRecord kPolygon2D;
extern TypeRecord kVector3f;
extern TypeRecord kAudioMixerLiveUpdateBool;
extern TypeRecord kAudioMixerLiveUpdateFloat;
extern TypeRecord kCollision;
extern TypeRecord kCollision2D;
extern TypeRecord kMonoObject;
extern TypeRecord kRootMotionData;
} // namespace pseudo_types
} // namespace morix
