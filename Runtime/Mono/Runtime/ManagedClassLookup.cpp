/*
 * Turns names into Mono classes and methods through small lookups that hand null along. A class
 * path is cut at '/': the outermost part is looked up in the assembly, each later part among the
 * nested types of the class before it, and the class found feeds the method search. The logging
 * forms wrap the quiet ones, so a miss at either stage ends in a single log line. Two further
 * walks climb base classes instead of resolving names, and both can be bounded by a stop class.
 */
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"

namespace morix
{
namespace
{
// Null is undefined for strchr and for a "%s" argument, so names pass through here before either
// use.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

MonoClass* FindNestedType(MonoClass* outer, const char* name, size_t length)
{
    dynamic_array<MonoClass*> nested(kMemTempAlloc);
    GetManagedClassNestedTypes(outer, nested);
    for (MonoClass* candidate : nested)
    {
        const char* candidateName = GetManagedClassName(candidate);
        // The name is a slice of a longer path and has no terminator at its end, so the length is
        // compared first. For "Inner/Leaf" with length 5, a nested type "Inner" matches and
        // "InnerBase" does not.
        if (std::strlen(candidateName) == length && std::memcmp(candidateName, name, length) == 0)
            return candidate;
    }
    return nullptr;
}
} // namespace

MonoClass* FindManagedClassByPath(const char* assembly, const char* nameSpace, const char* name)
{
    name = OrEmpty(name);
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr)
        return FindManagedClassInAssembly(assembly, nameSpace, name);

    // The assembly lookup needs a terminated string, so the outer part is copied: "Outer/Inner"
    // has its slash at offset 5 and yields "Outer".
    const String outerName(name, static_cast<size_t>(slash - name));
    MonoClass* current = FindManagedClassInAssembly(assembly, nameSpace, outerName.c_str());
    const char* part = slash + 1;
    // For "Outer/Inner/" the first pass finds Inner and moves part past the last slash onto the
    // terminator, which ends the loop with Inner as the result. A part that is not found sets
    // current to null and ends the walk as well.
    while (current != nullptr && *part != '\0')
    {
        const char* end = std::strchr(part, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
        current = FindNestedType(current, part, length);
        if (end == nullptr)
            break;
        part = end + 1;
    }
    return current;
}

MonoClass* FindManagedClassOrLog(const char* assembly, const char* nameSpace, const char* name)
{
    MonoClass* klass = FindManagedClassByPath(assembly, nameSpace, name);
    if (klass == nullptr)
        MORIX_LOG_ERROR("Unable to find type [%s]%s.%s", OrEmpty(assembly), OrEmpty(nameSpace), OrEmpty(name));
    return klass;
}

MonoMethod* FindManagedMethod(MonoClass* klass, const char* name)
{
    return klass != nullptr ? SearchManagedMethodWithFlags(klass, name, kAnyParameterCount, kMethodSearchAny) : nullptr;
}

MonoMethod* FindManagedMethodQuiet(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    return FindManagedMethod(FindManagedClassByPath(assembly, nameSpace, className), methodName);
}

MonoMethod* FindManagedMethodOrLog(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    MonoMethod* method = FindManagedMethodQuiet(assembly, nameSpace, className, methodName);
    if (method == nullptr)
        MORIX_LOG_ERROR("Unable to find method %s in [%s]%s.%s", OrEmpty(methodName), OrEmpty(assembly), OrEmpty(nameSpace),
                        OrEmpty(className));
    return method;
}

MonoMethod* FindManagedMethodByPath(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    return FindManagedMethod(FindManagedClassInAssembly(assembly, nameSpace, className), methodName);
}

MonoMethod* FindManagedMethodWithFlags(MonoClass* klass, const char* name, ManagedMethodSearchFlags flags)
{
    return klass != nullptr ? SearchManagedMethodWithFlags(klass, name, kAnyParameterCount, flags) : nullptr;
}

MonoMethod* FindMethodInClassHierarchy(const char* name, MonoClass* klass, MonoClass* stopClass)
{
    for (MonoClass* current = klass; current != nullptr;)
    {
        // Only the class itself is searched here. A search that also covered the bases could
        // return a method from beyond the stop class.
        if (MonoMethod* method = SearchManagedMethodWithFlags(current, name, kAnyParameterCount, kMethodSearchClassOnly))
            return method;
        MonoClass* parent = GetManagedClassParent(current);
        if (parent == stopClass)
            return nullptr;
        current = parent;
    }
    return nullptr;
}

MonoClass* FindNonGenericAncestor(MonoClass* klass, MonoClass* stopClass)
{
    for (MonoClass* current = klass; current != nullptr;)
    {
        // One pass tests two levels, the class and its parent. With A<int> deriving from B<int>
        // deriving from C, the first pass rejects A<int> and B<int>, and the second returns C from
        // this test.
        if (current == stopClass || (!IsManagedClassGeneric(current) && !IsManagedClassInflated(current)))
            return current;
        MonoClass* parent = GetManagedClassParent(current);
        // One return serves both endings: null when the ancestry runs out, the stop class when it
        // is reached.
        if (parent == nullptr || parent == stopClass)
            return parent;
        if (!IsManagedClassGeneric(parent) && !IsManagedClassInflated(parent))
            return parent;
        current = GetManagedClassParent(parent);
    }
    return nullptr;
}

MonoMethod* FindCorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    MonoImage* corlib = GetCorlibImage();
    // A missing image or class stays null through FindManagedMethod, so these cases and a missing
    // method share the one error below.
    MonoClass* klass = corlib != nullptr ? GetManagedClassFromName(corlib, nameSpace, className) : nullptr;
    MonoMethod* method = FindManagedMethod(klass, methodName);
    if (method == nullptr)
        MORIX_LOG_ERROR("Unable to find method %s in corlib %s.%s", OrEmpty(methodName), OrEmpty(nameSpace), OrEmpty(className));
    return method;
}
} // namespace morix
