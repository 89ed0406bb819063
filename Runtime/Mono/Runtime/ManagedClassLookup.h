#pragma once
// Managed classes and methods named by strings (assembly file name, namespace, class,
// method), resolved against the loaded assemblies through the scripting manager. The quiet
// forms report nothing; the "OrLog" forms log an error without object context when they
// find nothing. Method names match exactly and case-sensitively; any parameter count is
// accepted.
//
// A class name may be a path of nested types, "Outer/Inner/Innermost": the namespace applies
// to the outermost class only, and a '/' at the very end adds no level.
//
// Any thread attached to the runtime; no state, no locks.

#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
MonoClass* FindManagedClassByPath(const char* assembly, const char* nameSpace, const char* name);
// "Unable to find type [%s]%s.%s" (assembly, namespace, name) when absent.
MonoClass* FindManagedClassOrLog(const char* assembly, const char* nameSpace, const char* name);

// The method in the class or its bases; null for a null class.
MonoMethod* FindManagedMethod(MonoClass* klass, const char* name);
MonoMethod* FindManagedMethodQuiet(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
// "Unable to find method %s in [%s]%s.%s" (method, assembly, namespace, class) when the class
// or the method is absent.
MonoMethod* FindManagedMethodOrLog(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
// As the quiet form, without nested-type paths.
MonoMethod* FindManagedMethodByPath(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
// Under the method-search flags (kMethodSearchClassOnly: the class itself only).
MonoMethod* FindManagedMethodWithFlags(MonoClass* klass, const char* name, ManagedMethodSearchFlags flags);
// The methods declared by the class, then by each base in turn; the walk ends without a
// base or at the stop class, which is never searched itself.
MonoMethod* FindMethodInClassHierarchy(const char* name, MonoClass* klass, MonoClass* stopClass);
// The class when it is neither generic nor an instantiated generic (or is the stop class);
// otherwise the first ancestor that is neither, or the stop class when the walk meets it.
MonoClass* FindNonGenericAncestor(MonoClass* klass, MonoClass* stopClass);
// A method of a core-library class; "Unable to find method %s in corlib %s.%s" when absent.
MonoMethod* FindCorlibMethod(const char* nameSpace, const char* className, const char* methodName);
} // namespace morix
