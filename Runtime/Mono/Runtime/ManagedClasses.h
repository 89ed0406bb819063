#pragma once
// Managed classes, methods, fields and types: thin forms of the runtime's queries with the
// engine's null rules, the method search with its flags, attribute tests, and the core
// library's generic list and dictionary.
//
// A method whose signature cannot be loaded (it names a type of an assembly that is missing)
// counts as absent; the runtime's loader error is logged once, as a managed exception, where
// it is met. Any thread attached to the runtime; no state, no locks.

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
enum ManagedMethodSearchFlags : uint32_t
{
    kMethodSearchAny = 0,
    kMethodSearchInstanceOnly = 1,
    kMethodSearchStaticOnly = 2, // with kMethodSearchInstanceOnly nothing matches
    kMethodSearchNoParameters = 4,
    kMethodSearchClassOnly = 8, // the class itself, not its bases
};
MORIX_ENUM_FLAGS(ManagedMethodSearchFlags);

constexpr int32_t kAnyParameterCount = -1;

// Classes.
const char* GetManagedClassName(MonoClass* klass);
const char* GetManagedClassNamespace(MonoClass* klass);
MonoImage* GetManagedClassImage(MonoClass* klass);
const char* GetManagedClassImageName(MonoClass* klass);
MonoClass* GetManagedClassParent(MonoClass* klass);
MonoClass* GetManagedClassNestingType(MonoClass* klass);
MonoClassField* GetManagedClassField(MonoClass* klass, const char* name);
MonoType* GetManagedClassType(MonoClass* klass);
uint32_t GetManagedClassFlags(MonoClass* klass);
// The header included.
int32_t GetManagedClassInstanceSize(MonoClass* klass);
MonoType* GetManagedEnumBaseType(MonoClass* klass);
bool IsManagedValueType(MonoClass* klass);
bool IsManagedClassBlittable(MonoClass* klass);
bool IsManagedClassAbstract(MonoClass* klass);
bool IsManagedInterface(MonoClass* klass);
bool IsManagedClassGeneric(MonoClass* klass);
bool IsManagedClassInflated(MonoClass* klass);
bool IsManagedEnum(MonoClass* klass);
bool IsManagedSubclassOf(MonoClass* klass, MonoClass* base);
bool IsManagedSubclassOfNoInterfaces(MonoClass* klass, MonoClass* base);
MonoClass* GetManagedClassFromName(MonoImage* image, const char* nameSpace, const char* name);
// Asks the scripting manager (MonoManager::FindClassInAssembly); null when absent or before
// the manager exists.
MonoClass* FindManagedClassInAssembly(const char* assembly, const char* nameSpace, const char* name);
void SetManagedClassUserData(MonoClass* klass, void* userData);
// Changes with every SetManagedClassUserData, so that an answer derived from a class's user
// data can be kept while this stays the same. Any thread; inline, since the queries that keep
// such answers ask it on every call.
extern std::atomic<uint32_t> g_ManagedClassUserDataGeneration;
inline uint32_t GetManagedClassUserDataGeneration() { return g_ManagedClassUserDataGeneration.load(std::memory_order_acquire); }
void* GetManagedClassUserData(MonoClass* klass);
// The user data of the class of a System.Type object.
void* GetManagedClassUserDataOfSystemType(MonoReflectionType* systemType);
bool ClassHasAttribute(MonoClass* klass, MonoClass* attributeClass);
// The class's own members in the runtime's order, appended to the list. Methods whose
// signature cannot be loaded are left out.
void GetManagedClassMethods(MonoClass* klass, dynamic_array<MonoMethod*>& methods);
void GetManagedClassFields(MonoClass* klass, dynamic_array<MonoClassField*>& fields);
void GetManagedClassInterfaces(MonoClass* klass, dynamic_array<MonoClass*>& interfaces);
void GetManagedClassNestedTypes(MonoClass* klass, dynamic_array<MonoClass*>& nestedTypes);
// The core library's List`1 and Dictionary`2 (a user class of that name does not count).
bool IsManagedGenericList(MonoClass* klass);
bool IsManagedGenericDictionary(MonoClass* klass);
// The storage array field of a List`1, else null.
MonoClassField* GetListItemsField(MonoClass* klass);
MonoImage* GetCorlibImage();

// Methods.
const char* GetManagedMethodName(MonoMethod* method);
String GetManagedMethodFullName(MonoMethod* method);
MonoClass* GetManagedMethodClass(MonoMethod* method);
int32_t GetManagedMethodParamCount(MonoMethod* method);
MonoType* GetManagedMethodReturnType(MonoMethod* method);
// Null past the end.
MonoType* GetManagedMethodParamType(MonoMethod* method, int32_t index);
// False for null and for a method whose signature does not load.
bool IsManagedInstanceMethod(MonoMethod* method);
// The method when its signature loads; else the loader error is logged and null returned.
MonoMethod* CheckManagedMethodLoadable(MonoMethod* method);
bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass);
// The first method of the name in the class, then in its bases (unless kMethodSearchClassOnly),
// that passes the count (kAnyParameterCount for any) and the flags; open generic methods are
// skipped. A match whose signature does not load gives null (logged).
MonoMethod* SearchManagedMethodWithFlags(MonoClass* klass, const char* name, int32_t parameterCount, ManagedMethodSearchFlags flags);
MonoMethod* SearchManagedMethod(MonoClass* klass, const char* name, int32_t parameterCount);
MonoMethod* GetVirtualMethodOfObject(MonoObject* object, MonoMethod* method);

// Fields.
const char* GetManagedFieldName(MonoClassField* field);
MonoType* GetManagedFieldType(MonoClassField* field);
uint32_t GetManagedFieldFlags(MonoClassField* field);
MonoClass* GetManagedFieldParent(MonoClassField* field);
// The byte offset inside the object, header included.
uint32_t GetManagedFieldOffset(MonoClassField* field);
void SetManagedFieldValue(MonoObject* object, MonoClassField* field, void* value);
bool FieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);
// "Unsupported enum type '%s' used for field '%s' in class '%s'"; the enumeration is the
// field's type unless given (the element class of an array field).
String FormatUnsupportedEnumFieldMessage(MonoClassField* field, MonoClass* enumClass = nullptr);

// Types. The runtime's type codes, as GetManagedTypeKind answers them.
enum ManagedTypeCode : int32_t
{
    kManagedTypeBoolean = 0x02,
    kManagedTypeChar = 0x03,
    kManagedTypeInt8 = 0x04,
    kManagedTypeUInt8 = 0x05,
    kManagedTypeInt16 = 0x06,
    kManagedTypeUInt16 = 0x07,
    kManagedTypeInt32 = 0x08,
    kManagedTypeUInt32 = 0x09,
    kManagedTypeInt64 = 0x0a,
    kManagedTypeUInt64 = 0x0b,
    kManagedTypeSingle = 0x0c,
    kManagedTypeDouble = 0x0d,
    kManagedTypeString = 0x0e,
    kManagedTypeValueType = 0x11,
    kManagedTypeClass = 0x12,
    kManagedTypeGenericInstance = 0x15,
    kManagedTypeObject = 0x1c,
    kManagedTypeArray = 0x1d,
};
int32_t GetManagedTypeKind(MonoType* type);
// Freed by the caller with mono_morix_g_free.
char* GetManagedTypeName(MonoType* type);
MonoClass* GetClassFromManagedType(MonoType* type);
MonoClass* GetElementClassOfType(MonoType* type);
MonoClass* GetClassFromSystemType(MonoReflectionType* systemType);
// The runtime type a System.Type object stands for, read from the object (no runtime call);
// null for null. It stays the same for as long as the type's class is loaded.
inline MonoType* GetRuntimeTypeOfSystemType(MonoReflectionType* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    MonoType* type;
    std::memcpy(&type, reinterpret_cast<const char*>(systemType) + 16, sizeof(type));
    return type;
}
MonoReflectionType* GetSystemTypeOfClass(MonoClass* klass);
// The instance size of the type's class without the object header.
int32_t GetValueSizeOfSystemType(MonoReflectionType* systemType);
} // namespace morix
