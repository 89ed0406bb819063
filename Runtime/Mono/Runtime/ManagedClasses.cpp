/*
 * Answers engine questions about managed classes, methods, fields and types by calling the runtime
 * through its function table, which must be filled before anything here is used. Many functions
 * forward a single query; the others add null handling, release what the runtime allocated, or
 * weed out methods whose signature does not load. The method search filters candidates by name,
 * genericity, parameter count and flags, then hands its match to CheckManagedMethodLoadable, which
 * logs the loader error and turns the match into null. The one piece of state is a counter that
 * moves on after a class's user data is set, so that readers know when an answer they kept has
 * gone stale.
 */
#include "Runtime/Mono/Runtime/ManagedClasses.h"

#include <atomic>
#include <cstring>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"

namespace morix
{
namespace
{
const ScriptingRuntimeFunctionTable& Runtime() { return g_ScriptingRuntime; }

// No method is passed in: the runtime is asked for its last loader error. Call this directly after
// the signature query that failed, before another query can put a different error in its place.
void LogLoaderError() { LogManagedException(Runtime().mono_morix_loader_get_last_error_and_error_prepare_exception(), 0, nullptr, true); }

// Does not log, unlike CheckManagedMethodLoadable: a null method and a signature that does not
// load both come back as a plain null.
MonoMethodSignature* LoadableSignature(MonoMethod* method) { return method != nullptr ? Runtime().mono_method_signature(method) : nullptr; }

// Takes over the attribute info and frees it, so callers pass the result of a runtime query
// straight in and must not use it afterwards.
bool HasAttribute(MonoCustomAttrInfo* attributes, MonoClass* attributeClass)
{
    // A null info means there are no attributes to look through, and nothing to free.
    if (attributes == nullptr)
        return false;
    // The answer is taken before the free, because the info is gone after it.
    const bool has = Runtime().mono_custom_attrs_has_attr(attributes, attributeClass) != 0;
    Runtime().mono_custom_attrs_free(attributes);
    return has;
}

bool IsOpenGeneric(MonoMethod* method)
{
    // A generic definition such as Get<T> still has an unbound type parameter and cannot be
    // invoked, while an inflated Get<int> can. The second test keeps the inflated ones in the
    // search.
    return Runtime().morix_mono_method_is_generic(method) && !Runtime().morix_mono_method_is_inflated(method);
}

// The parts of the search that need the signature; a method whose signature does not load
// passes them, so that the search reports it instead of passing over it unseen.
bool PassesCountAndFlags(MonoMethod* method, int32_t parameterCount, ManagedMethodSearchFlags flags)
{
    // kMethodSearchClassOnly is left out on purpose of this mask: it says which classes to visit,
    // not which methods pass, and the search loop deals with it.
    const bool testsFlags = (flags & (kMethodSearchInstanceOnly | kMethodSearchStaticOnly | kMethodSearchNoParameters)) != 0;
    // With any count and no signature flag the answer is known already, so the signature is not
    // loaded here at all.
    if (parameterCount == kAnyParameterCount && !testsFlags)
        return true;
    MonoMethodSignature* signature = Runtime().mono_method_signature(method);
    if (signature == nullptr)
        return true;
    const int32_t count = static_cast<int32_t>(Runtime().mono_signature_get_param_count(signature));
    if (parameterCount != kAnyParameterCount && count != parameterCount)
        return false;
    // The count has passed by now, so without signature flags nothing is left to test.
    if (!testsFlags)
        return true;
    // The two kind flags are tested one after the other, so a method must satisfy both when both
    // are set.
    const bool isInstance = Runtime().mono_signature_is_instance(signature) != 0;
    if ((flags & kMethodSearchStaticOnly) && isInstance)
        return false;
    if ((flags & kMethodSearchInstanceOnly) && !isInstance)
        return false;
    // This holds in addition to the count asked for: a search for 2 parameters with
    // kMethodSearchNoParameters passes the count test for a two-parameter method and then fails
    // here.
    return !(flags & kMethodSearchNoParameters) || count == 0;
}

// Works for the runtime enumerations that share one shape: a cookie that starts as null, is
// advanced by each call, and a null member at the end. Found members are added behind what the
// list already holds; the list is not cleared.
template<class Member>
void AppendEnumerated(MonoClass* klass, Member* (*next)(MonoClass*, void**), dynamic_array<Member*>& list)
{
    void* iterator = nullptr;
    while (Member* member = next(klass, &iterator))
        list.push_back(member);
}
} // namespace

// The name and namespace strings belong to the runtime: callers must not free them, and must copy
// what should outlive the class. The class pointer in these forwards goes to the runtime untested.
const char* GetManagedClassName(MonoClass* klass) { return Runtime().mono_class_get_name(klass); }
const char* GetManagedClassNamespace(MonoClass* klass) { return Runtime().mono_class_get_namespace(klass); }
MonoImage* GetManagedClassImage(MonoClass* klass) { return Runtime().mono_class_get_image(klass); }
const char* GetManagedClassImageName(MonoClass* klass) { return Runtime().mono_image_get_name(Runtime().mono_class_get_image(klass)); }
MonoClass* GetManagedClassParent(MonoClass* klass) { return Runtime().mono_class_get_parent(klass); }
MonoClass* GetManagedClassNestingType(MonoClass* klass) { return Runtime().mono_class_get_nesting_type(klass); }
MonoClassField* GetManagedClassField(MonoClass* klass, const char* name) { return Runtime().mono_class_get_field_from_name(klass, name); }
MonoType* GetManagedClassType(MonoClass* klass) { return Runtime().mono_class_get_type(klass); }
uint32_t GetManagedClassFlags(MonoClass* klass) { return Runtime().mono_class_get_flags(klass); }
int32_t GetManagedClassInstanceSize(MonoClass* klass) { return Runtime().mono_class_instance_size(klass); }
MonoType* GetManagedEnumBaseType(MonoClass* klass) { return Runtime().mono_class_enum_basetype(klass); }
bool IsManagedValueType(MonoClass* klass) { return Runtime().mono_class_is_valuetype(klass) != 0; }
bool IsManagedClassBlittable(MonoClass* klass) { return Runtime().mono_class_is_blittable(klass) != 0; }
bool IsManagedClassAbstract(MonoClass* klass) { return Runtime().mono_morix_class_is_abstract(klass) != 0; }
bool IsManagedInterface(MonoClass* klass) { return Runtime().mono_morix_class_is_interface(klass) != 0; }
bool IsManagedClassGeneric(MonoClass* klass) { return Runtime().mono_class_is_generic(klass) != 0; }
bool IsManagedClassInflated(MonoClass* klass) { return Runtime().mono_class_is_inflated(klass) != 0; }
bool IsManagedEnum(MonoClass* klass) { return Runtime().mono_class_is_enum(klass) != 0; }
// The last argument decides whether interfaces count: with 1 a class also matches an interface it
// implements, with 0 only the chain of base classes is considered.
bool IsManagedSubclassOf(MonoClass* klass, MonoClass* base) { return Runtime().mono_class_is_subclass_of(klass, base, 1) != 0; }
bool IsManagedSubclassOfNoInterfaces(MonoClass* klass, MonoClass* base) { return Runtime().mono_class_is_subclass_of(klass, base, 0) != 0; }
MonoClass* GetManagedClassFromName(MonoImage* image, const char* nameSpace, const char* name)
{
    return Runtime().mono_class_from_name(image, nameSpace, name);
}

MonoClass* FindManagedClassInAssembly(const char* assembly, const char* nameSpace, const char* name)
{
    const MonoManager* manager = GetMonoManagerInstance();
    if (manager == nullptr)
        return nullptr;
    // The manager takes the class name first and the assembly last, the reverse of this function's
    // order. Null strings are passed as empty ones, so the manager is not handed a null.
    return manager->FindClassInAssembly(name != nullptr ? name : "", nameSpace != nullptr ? nameSpace : "",
                                        assembly != nullptr ? assembly : "");
}

// Only equality with an earlier reading means anything. The count is unsigned and wraps to zero
// after its largest value.
std::atomic<uint32_t> g_ManagedClassUserDataGeneration{0};

void SetManagedClassUserData(MonoClass* klass, void* userData)
{
    Runtime().mono_class_set_userdata(klass, userData);
    // The increment comes after the write and releases it, pairing with the acquire load in
    // GetManagedClassUserDataGeneration: a thread that sees the new number also sees the new user
    // data. In the opposite order a reader could pick up the new number with the old data and keep
    // the stale answer as current.
    g_ManagedClassUserDataGeneration.fetch_add(1, std::memory_order_release);
}
void* GetManagedClassUserData(MonoClass* klass) { return Runtime().mono_class_get_userdata(klass); }

void* GetManagedClassUserDataOfSystemType(MonoReflectionType* systemType)
{
    // A null System.Type gives a null class, which is answered with null user data instead of
    // being passed to the runtime.
    MonoClass* klass = GetClassFromSystemType(systemType);
    return klass != nullptr ? Runtime().mono_class_get_userdata(klass) : nullptr;
}

bool ClassHasAttribute(MonoClass* klass, MonoClass* attributeClass)
{
    return HasAttribute(Runtime().mono_custom_attrs_from_class(klass), attributeClass);
}

// Does not use AppendEnumerated, because each method's signature has to be tried before the method
// may join the list.
void GetManagedClassMethods(MonoClass* klass, dynamic_array<MonoMethod*>& methods)
{
    void* iterator = nullptr;
    while (MonoMethod* method = Runtime().mono_class_get_methods(klass, &iterator))
    {
        if (Runtime().mono_method_signature(method) == nullptr)
        {
            LogLoaderError();
            // One unloadable method costs only itself; the enumeration goes on with the next one.
            continue;
        }
        methods.push_back(method);
    }
}

void GetManagedClassFields(MonoClass* klass, dynamic_array<MonoClassField*>& fields)
{
    AppendEnumerated(klass, Runtime().mono_class_get_fields, fields);
}
void GetManagedClassInterfaces(MonoClass* klass, dynamic_array<MonoClass*>& interfaces)
{
    AppendEnumerated(klass, Runtime().mono_class_get_interfaces, interfaces);
}
void GetManagedClassNestedTypes(MonoClass* klass, dynamic_array<MonoClass*>& nestedTypes)
{
    AppendEnumerated(klass, Runtime().mono_class_get_nested_types, nestedTypes);
}

bool IsManagedGenericList(MonoClass* klass)
{
    // The null test must come first, since the name is read next. The backtick and digit are part
    // of the metadata name and give the number of type parameters, so List<int> and List<string>
    // both match. Comparing images is what ties the match to the core library.
    return klass != nullptr && std::strcmp(GetManagedClassName(klass), "List`1") == 0 && GetManagedClassImage(klass) == GetCorlibImage();
}

bool IsManagedGenericDictionary(MonoClass* klass)
{
    return klass != nullptr && std::strcmp(GetManagedClassName(klass), "Dictionary`2") == 0 &&
           GetManagedClassImage(klass) == GetCorlibImage();
}

MonoClassField* GetListItemsField(MonoClass* klass)
{
    if (!IsManagedGenericList(klass))
        return nullptr;
    // The field is chosen by position, not by name: the second in the runtime's order. This relies
    // on the core library declaring exactly one field ahead of the storage array, so check it when
    // that library changes. A list with fewer than two fields gives null.
    dynamic_array<MonoClassField*> fields;
    GetManagedClassFields(klass, fields);
    return fields.size() >= 2 ? fields[1] : nullptr;
}

MonoImage* GetCorlibImage() { return Runtime().mono_get_corlib(); }

const char* GetManagedMethodName(MonoMethod* method) { return Runtime().mono_method_get_name(method); }

String GetManagedMethodFullName(MonoMethod* method)
{
    // The 1 asks for the parameter list as part of the name. The text is allocated by the runtime,
    // so it is copied into the result first and then given back through the runtime's own free
    // function.
    char* name = Runtime().mono_method_full_name(method, 1);
    String result(name != nullptr ? name : "");
    Runtime().mono_morix_g_free(name);
    return result;
}

MonoClass* GetManagedMethodClass(MonoMethod* method) { return Runtime().mono_method_get_class(method); }

// The signature is used without a test, here and in GetManagedMethodReturnType. Pass methods that
// are known to load, such as those from GetManagedClassMethods or the method search.
int32_t GetManagedMethodParamCount(MonoMethod* method)
{
    return static_cast<int32_t>(Runtime().mono_signature_get_param_count(Runtime().mono_method_signature(method)));
}

MonoType* GetManagedMethodReturnType(MonoMethod* method)
{
    return Runtime().mono_signature_get_return_type(Runtime().mono_method_signature(method));
}

MonoType* GetManagedMethodParamType(MonoMethod* method, int32_t index)
{
    MonoMethodSignature* signature = LoadableSignature(method);
    if (signature == nullptr || index < 0)
        return nullptr;
    // The runtime hands out parameters only in sequence, so reaching index 2 takes three steps
    // from the start. On a method with two parameters the third step yields null, which ends the
    // walk.
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int32_t i = 0; i <= index; ++i)
    {
        type = Runtime().mono_signature_get_params(signature, &iterator);
        if (type == nullptr)
            return nullptr;
    }
    return type;
}

bool IsManagedInstanceMethod(MonoMethod* method)
{
    MonoMethodSignature* signature = LoadableSignature(method);
    return signature != nullptr && Runtime().mono_signature_is_instance(signature) != 0;
}

MonoMethod* CheckManagedMethodLoadable(MonoMethod* method)
{
    if (method == nullptr)
        return nullptr;
    // Asking for the signature is the test itself: the runtime has to resolve the types it names
    // in order to answer.
    if (Runtime().mono_method_signature(method) != nullptr)
        return method;
    LogLoaderError();
    return nullptr;
}

bool MethodHasAttribute(MonoMethod* method, MonoClass* attributeClass)
{
    return HasAttribute(Runtime().mono_custom_attrs_from_method(method), attributeClass);
}

MonoMethod* SearchManagedMethodWithFlags(MonoClass* klass, const char* name, int32_t parameterCount, ManagedMethodSearchFlags flags)
{
    if (name == nullptr)
        return nullptr;
    // Goes from the class towards its root, so a method in a derived class hides one of the same
    // name in a base, but only if it passes the filters. With Start(int) in the class and Start()
    // in its base, a search for 0 parameters skips the first and finds the second. A null class
    // gives null.
    for (MonoClass* current = klass; current != nullptr; current = Runtime().mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = Runtime().mono_class_get_methods(current, &iterator))
        {
            const char* methodName = Runtime().mono_method_get_name(method);
            // Comparing the first character settles many mismatches without a call to strcmp.
            if (methodName[0] != name[0] || std::strcmp(methodName, name) != 0)
                continue;
            if (IsOpenGeneric(method) || !PassesCountAndFlags(method, parameterCount, flags))
                continue;
            // The first match decides. If its signature does not load, the result is null, and
            // neither a later overload nor a base class is tried.
            return CheckManagedMethodLoadable(method);
        }
        if (flags & kMethodSearchClassOnly)
            return nullptr;
    }
    return nullptr;
}

MonoMethod* SearchManagedMethod(MonoClass* klass, const char* name, int32_t parameterCount)
{
    return SearchManagedMethodWithFlags(klass, name, parameterCount, kMethodSearchAny);
}

MonoMethod* GetVirtualMethodOfObject(MonoObject* object, MonoMethod* method)
{
    // The runtime picks the implementation that the object's own class supplies for the method.
    // The result passes the same gate as a searched method, so a null or unloadable one comes back
    // as null.
    return CheckManagedMethodLoadable(Runtime().mono_object_get_virtual_method(object, method));
}

const char* GetManagedFieldName(MonoClassField* field) { return Runtime().mono_field_get_name(field); }
MonoType* GetManagedFieldType(MonoClassField* field) { return Runtime().mono_field_get_type(field); }
uint32_t GetManagedFieldFlags(MonoClassField* field) { return Runtime().mono_field_get_flags(field); }
MonoClass* GetManagedFieldParent(MonoClassField* field) { return Runtime().mono_field_get_parent(field); }
uint32_t GetManagedFieldOffset(MonoClassField* field) { return Runtime().mono_field_get_offset(field); }
// The runtime's convention for the value differs by field type: for a value type it is the address
// of the data, for a reference type it is the object pointer itself.
void SetManagedFieldValue(MonoObject* object, MonoClassField* field, void* value) { Runtime().mono_field_set_value(object, field, value); }

bool FieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    return HasAttribute(Runtime().mono_custom_attrs_from_field(klass, field), attributeClass);
}

String FormatUnsupportedEnumFieldMessage(MonoClassField* field, MonoClass* enumClass)
{
    if (enumClass == nullptr)
        enumClass = Runtime().mono_class_from_mono_type(Runtime().mono_field_get_type(field));
    char* typeName = Runtime().mono_type_get_name(Runtime().mono_class_get_type(enumClass));
    const String message =
        FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName != nullptr ? typeName : "",
                     Runtime().mono_field_get_name(field), Runtime().mono_class_get_name(Runtime().mono_field_get_parent(field)));
    // Freed only after formatting, because the message is built from this buffer. The other names
    // belong to the runtime and are not freed.
    Runtime().mono_morix_g_free(typeName);
    return message;
}

int32_t GetManagedTypeKind(MonoType* type) { return Runtime().mono_type_get_type(type); }
char* GetManagedTypeName(MonoType* type) { return Runtime().mono_type_get_name(type); }
MonoClass* GetClassFromManagedType(MonoType* type) { return Runtime().mono_class_from_mono_type(type); }

MonoClass* GetElementClassOfType(MonoType* type)
{
    // Only the latest runtime takes the path below; for any other version the runtime's own type
    // query gives the answer.
    if (GetScriptingRuntimeVersion() != kScriptingRuntimeLatest)
        return Runtime().mono_type_get_class(type);
    MonoClass* klass = Runtime().mono_class_from_mono_type(type);
    // A rank of 1 or more marks an array, which is replaced by its element class; other classes
    // are returned as they are. One level is removed: int[] and int[,] give int, while int[][]
    // gives int[].
    return klass != nullptr && Runtime().mono_class_get_rank(klass) >= 1 ? Runtime().mono_class_get_element_class(klass) : klass;
}

MonoClass* GetClassFromSystemType(MonoReflectionType* systemType)
{
    MonoType* type = GetRuntimeTypeOfSystemType(systemType);
    return type != nullptr ? Runtime().mono_class_from_mono_type(type) : nullptr;
}

MonoReflectionType* GetSystemTypeOfClass(MonoClass* klass)
{
    MonoType* type = klass != nullptr ? Runtime().mono_class_get_type(klass) : nullptr;
    // The type object belongs to the domain current on the calling thread, so it must not be kept
    // past that domain's unload.
    return type != nullptr ? Runtime().mono_type_get_object(Runtime().mono_domain_get(), type) : nullptr;
}

int32_t GetValueSizeOfSystemType(MonoReflectionType* systemType)
{
    // The instance size counts the 16-byte object header even for a value type. A struct of three
    // floats reports 28 and gives 12 here. The type must not be null, as the class is not tested.
    return Runtime().mono_class_instance_size(GetClassFromSystemType(systemType)) - 16;
}
} // namespace morix
