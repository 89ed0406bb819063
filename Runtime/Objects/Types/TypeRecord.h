#pragma once
// TypeRecord: the static description of one engine class (identity, names, base, factory,
// and the type index with descendant count that turn "derives from" into one range test).
// Every class owns one record in static storage; it starts out unregistered and is filled
// by TypeRegistry::RegisterType during start-up. Records are read without locks afterwards.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
// Defined with Object, which says what each mode does.
enum class CreationMode : int;

// Allocates an object of the class with the label and runs its constructor; the creation
// mode is the one given to ProduceObject.
using ObjectFactory = Object* (*)(MemoryLabel label, CreationMode creationMode);
using ClassCallback = void (*)();

struct ClassAttribute
{
    const void* attributeTypeKey;
    const void* value;
};

// The attributes a class registers with: a constant array of them, or none.
struct ClassAttributeList
{
    constexpr ClassAttributeList() = default;
    constexpr ClassAttributeList(const ClassAttribute* items_, uint64_t count_) : items(items_), count(count_) {}
    template<uint64_t N>
    constexpr ClassAttributeList(const ClassAttribute (&items_)[N]) : items(items_)
                                                                    , count(N)
    {
    }

    const ClassAttribute* items = nullptr;
    uint64_t count = 0;
};

// Declares, inside a class derived from Object, the class's own type record and the two ways
// to reach it: statically, and through an object of the class. The class's source defines
// them with MORIX_IMPLEMENT_TYPE_RECORD(Class).
#define MORIX_DECLARE_TYPE_RECORD()                                                                                                        \
    static ::morix::TypeRecord s_TypeRecord;                                                                                               \
    static const ::morix::TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }                                                      \
    const ::morix::TypeRecord* GetTypeRecord() const override

#define MORIX_IMPLEMENT_TYPE_RECORD(Class)                                                                                                 \
    ::morix::TypeRecord Class::s_TypeRecord;                                                                                               \
    const ::morix::TypeRecord* Class::GetTypeRecord() const { return &s_TypeRecord; }                                                      \
    static_assert(true, "")

constexpr uint32_t kTypeIndexUnassigned = 0x80000000u;
constexpr int32_t kUndefinedClassID = -1;
constexpr const char* kUnregisteredClassName = "[UNREGISTERED]";

struct TypeRecord
{
    TypeRecord* base = nullptr;
    ObjectFactory factory = nullptr;
    const char* className = kUnregisteredClassName;
    const char* classNamespace = "";
    const char* module = "Core";
    int32_t classID = kUndefinedClassID;
    int32_t size = -1;
    uint32_t typeIndex = kTypeIndexUnassigned;
    uint32_t descendantCount = 0;
    uint8_t isAbstract = 0;
    uint8_t isSealed = 0;
    uint8_t isEditorOnly = 0;
    uint8_t isStripped = 0;
    const ClassAttribute* attributes = nullptr;
    uint64_t attributeCount = 0;

    // (record - base) over the type indices, unsigned: below base's descendant count.
    static bool IsDerivedFrom(const TypeRecord* record, const TypeRecord* base)
    {
        return record->typeIndex - base->typeIndex < base->descendantCount;
    }
    bool IsDerivedFrom(const TypeRecord* base) const { return IsDerivedFrom(this, base); }
};

// What a class's registration function fills and hands to TypeRegistry::RegisterType: the
// record's fields, the static record to fill, and three optional class callbacks.
struct TypeRegistrationDesc
{
    TypeRecord init;
    TypeRecord* type = nullptr;
    ClassCallback initializeClass = nullptr;
    ClassCallback postInitializeClass = nullptr;
    ClassCallback cleanupClass = nullptr;
};
} // namespace morix
