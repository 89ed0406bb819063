#include "Runtime/Mono/MonoModule.h"

#include "Runtime/Foundation/Platform/NativeStackTrace.h"
#include "Runtime/Foundation/Strings/ManagedStringAccess.h"
#include "Runtime/Foundation/Threads/AtomicSafetyHandle.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedFrameResolver.h"
#include "Runtime/Mono/ManagedObjects.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/ScriptingThreads.h"

namespace morix
{
namespace
{
void ClearNativeObjectPointer(void* scriptObject) { SetManagedObjectNativePointer(static_cast<MonoObject*>(scriptObject), nullptr); }
void* GetObjectFromHandle(int32_t handle) { return GetManagedObjectFromHandle(handle); }
void RaiseFailedSafetyCheck(const char* message) { ThrowInvalidOperationException("%s", message); }
void* NewManagedStringFromUTF8(const char* text) { return NewManagedString(text); }
const char* DescribeManagedCode(void* address) { return g_ScriptingRuntime.mono_pmip(address); }
void FreeManagedCodeDescription(const char* description) { g_ScriptingRuntime.mono_morix_g_free(const_cast<char*>(description)); }

ScriptingRuntimeHooks MakeObjectHooks()
{
    ScriptingRuntimeHooks hooks;
    hooks.createHandle = &NewManagedObjectHandle;
    hooks.freeHandle = &FreeManagedObjectHandle;
    hooks.getObjectFromHandle = &GetObjectFromHandle;
    hooks.clearNativeObjectPointer = &ClearNativeObjectPointer;
    hooks.raiseException = &RaiseExceptionByClassName;
    return hooks;
}

const ScriptingRuntimeHooks s_ObjectHooks = MakeObjectHooks();
const ManagedStringHooks s_StringHooks = {&NewManagedStringFromUTF8};
const NativeStackTraceHooks s_StackTraceHooks = {&DescribeManagedCode, &FreeManagedCodeDescription, &ResolveManagedFrame};
} // namespace

void InstallScriptingRuntimeServices()
{
    SetScriptingRuntimeHooks(&s_ObjectHooks);
    SetSafetyHandleExceptionHandler(&RaiseFailedSafetyCheck);
    SetManagedStringHooks(&s_StringHooks);
    SetNativeStackTraceHooks(&s_StackTraceHooks);
}

void RemoveScriptingRuntimeServices()
{
    if (GetScriptingRuntimeHooks() == &s_ObjectHooks)
        SetScriptingRuntimeHooks(nullptr);
    SetSafetyHandleExceptionHandler(nullptr);
    if (GetManagedStringHooks() == &s_StringHooks)
        SetManagedStringHooks(nullptr);
    if (GetNativeStackTraceHooks() == &s_StackTraceHooks)
        SetNativeStackTraceHooks(nullptr);
}
} // namespace morix
