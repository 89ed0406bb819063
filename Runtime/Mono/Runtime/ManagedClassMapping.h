#pragma once
// Where native engine classes and managed classes meet: which native type a managed class
// stands for, which managed class wraps a native type, in which module assembly and
// namespace a native class's managed twin lives, and the queries that list or find managed
// objects by managed type. The tables these read are the scripting manager's (rebuilt after
// each assembly load); while they are empty the answers are null, except the core library's
// answers for the pseudo types.
//
// Script components are native MonoBehaviours whatever their managed class; the managed
// "ScriptableObject" stands for MonoBehaviour too. The value types Int32, Boolean, Single and
// Double stand for the pseudo types "int", "bool", "float" and DoublePseudoType.
//
// Main thread: the lookups read tables only the main thread rebuilds, the listing and finding
// queries create managed wrappers, and ManagedObjectFromInstanceIDLoading may load objects.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// The component queries' opaque class handle is the runtime's class.
struct ScriptingClass;
inline MonoClass* AsManagedClass(const ScriptingClass* klass) { return reinterpret_cast<MonoClass*>(const_cast<ScriptingClass*>(klass)); }
inline const ScriptingClass* AsScriptingClass(MonoClass* klass) { return reinterpret_cast<const ScriptingClass*>(klass); }

// The pseudo type of double: a record of the pseudo types' kind that the type registry does
// not list.
extern const TypeRecord DoublePseudoType;

// The assembly namespaces a module class is looked up in, in order.
constexpr int32_t kModuleNamespaceCount = 12;
extern const char* const kModuleNamespaces[kModuleNamespaceCount];

MonoClass* GetManagedClassForTypeIndex(uint32_t typeIndex);
// The first native type up the managed class's ancestry that it stands for: the class name
// looked up among the native classes ("ScriptableObject" of "MorixEngine" read as
// "MonoBehaviour"), taken when its being a script type matches the managed class's.
const TypeRecord* FindNativeTypeForManagedClass(MonoClass* klass);
const TypeRecord* GetNativeTypeForManagedClass(MonoClass* klass);
const TypeRecord* GetNativeTypeForSystemType(MonoReflectionType* systemType);
MonoClass* GetManagedClassForNativeType(const TypeRecord* type);
MonoReflectionType* GetSystemTypeForNativeType(const TypeRecord* type);

// The class in "MorixEngine.<module>Module.dll", in the first namespace that holds it.
MonoClass* FindModuleClass(const char* className, const char* moduleName);
// The module class of the record or of the nearest base up to and including Object that
// exists and derives from requiredBase.
MonoClass* FindModuleClassForType(const TypeRecord* type, MonoClass* requiredBase);

// Which objects FindAllObjectsOfType lists.
enum FindObjectsMode : int32_t
{
    kFindObjectsIncludingAssets = 0, // everything except hidden objects (hide flag 4)
    kFindSceneObjects = 1,           // what lives in the loaded scenes and is active
    kFindAllObjects = 2,             // hidden objects too
};
// A managed array of the wrappers of every loaded object of the type (empty, not null, when
// there are none); null after "FindAllObjectsOfType: Invalid Type" or "FindAllObjectsOfType:
// The type has to be derived from MorixEngine.Object. Type is <name>.".
MonoArray* FindAllObjectsOfType(MonoReflectionType* systemType, FindObjectsMode mode);

// The managed object of a game object's component named by a native type name, else by a
// script class name; null when there is none.
MonoObject* FindManagedComponentByName(GameObject& gameObject, const String& typeName);

// The wrapper of the object under the ID, loading the object from its file when needed;
// null for 0. No lock.
MonoObject* ManagedObjectFromInstanceIDLoading(InstanceID instanceID);
} // namespace morix
