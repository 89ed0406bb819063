#pragma once
// The transfer of a script object's serializable fields: what a script component (or a
// scriptable object) moves after its own fields, one routine per transfer kind. Each is called
// with the transfer, the managed instance, its class and the class's script cache; the
// behaviour calls it only when it has an instance.
//
// Main thread, or the loading thread while the object is being read.

#include "Runtime/Objects/BaseObject/TransferKinds.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

namespace morix
{
struct MonoScriptCache;

void TransferScriptObject(BinaryReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(BinaryWriteTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(TypeTreeBuildTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(TypeTreeReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(PPtrRemapTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
} // namespace morix
