#pragma once
// The transfer of a script object's serialized fields: the managed instance behind a script
// component (or any object holding a script class's fields), its class and the class's
// MonoScriptCache. The fields follow whatever the caller transferred before, as further
// children of the object's root in a type tree; nothing is written around them.
//
// With a script cache the command list of the kind comes from the cache (made on first use);
// without one, or for a kind the cache does not hold (the byte-swapped read), a temporary
// list is built for this one transfer. A null instance transfers nothing, except in the
// type-tree build, which describes the class's fields without storage.
//
// Any thread attached to the scripting runtime (the runtime must have loaded the domain's
// assemblies: the handler tables are made then).

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct MonoScriptCache;
class BinaryWriteTransfer;
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;
class PPtrRemapTransfer;
class JsonReadTransfer;
class JsonWriteTransfer;
template<bool kSwapBytes>
class BasicBinaryReadTransfer;
using BinaryReadTransfer = BasicBinaryReadTransfer<false>;
using SwappedBinaryReadTransfer = BasicBinaryReadTransfer<true>;

void TransferScriptObject(BinaryReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(BinaryWriteTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(TypeTreeBuildTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(TypeTreeReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(PPtrRemapTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
// The player reads big-endian script data through the tolerant read: nothing calls this one.
void TransferScriptObject(SwappedBinaryReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
// The JSON kinds (ScriptObjectJson.h has their entry points).
void TransferScriptObject(JsonReadTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptObject(JsonWriteTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
} // namespace morix
