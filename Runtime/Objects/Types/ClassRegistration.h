#pragma once
// A class's registration in one statement: the fields of its record by name, the rest taken
// from the class.
//
//   void RegisterClass_TagManager()
//   {
//       RegisterClass<TagManager>({.className = "TagManager", .classID = 78, .base = &GlobalGameManager::s_TypeRecord,
//                                  .attributes = kNoFollowClassAttributeList});
//   }
//   MORIX_REGISTER_CORE_CLASS(TagManager);
//
// The record filled is T::s_TypeRecord and its size sizeof(T). An abstract class
// (kClassAbstract) has no factory; a concrete one is made by ProduceObjectOfClass<T> unless
// the description names its own factory. Fields left out keep TypeRecord's defaults
// (namespace "", module "Core", no attributes, no class callbacks).
//
// Main thread, during start-up, as TypeRegistry::RegisterType.

#include <cstdint>
#include <type_traits>

#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
enum ClassFlags : uint8_t
{
    kClassFlagsNone = 0,
    kClassAbstract = 1,
    kClassSealed = 2,
    kClassEditorOnly = 4,
};
MORIX_ENUM_FLAGS(ClassFlags);

// Designated initialisers name the fields in this order.
struct ClassDescription
{
    const char* className = kUnregisteredClassName;
    const char* classNamespace = "";
    const char* module = "Core";
    int32_t classID = kUndefinedClassID;
    TypeRecord* base = nullptr;
    ClassFlags flags = kClassFlagsNone;
    // Null: the class's default (see above).
    ObjectFactory factory = nullptr;
    ClassAttributeList attributes = {};
    ClassCallback initializeClass = nullptr;
    ClassCallback postInitializeClass = nullptr;
    ClassCallback cleanupClass = nullptr;
};

// The registration of a record the caller names itself (test classes, private registries).
// The factory is the description's as given; an abstract class's is dropped.
TypeRegistrationDesc MakeTypeRegistrationDesc(TypeRecord* type, int32_t size, const ClassDescription& description);

template<class T>
constexpr ObjectFactory DefaultClassFactory()
{
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else
        return &ProduceObjectOfClass<T>;
}

template<class T>
TypeRegistrationDesc MakeClassRegistrationDesc(ClassDescription description)
{
    if (description.factory == nullptr)
        description.factory = DefaultClassFactory<T>();
    return MakeTypeRegistrationDesc(&T::s_TypeRecord, static_cast<int32_t>(sizeof(T)), description);
}

// Registers the class with the process's registry.
template<class T>
void RegisterClass(const ClassDescription& description)
{
    GetTypeRegistry().RegisterType(MakeClassRegistrationDesc<T>(description));
}
} // namespace morix
