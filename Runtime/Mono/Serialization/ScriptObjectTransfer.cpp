#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"

namespace morix
{
// The script field kinds are not built in this file yet: a script object moves no fields.
void TransferScriptObject(BinaryReadTransfer&, MonoObject*, MonoClass*, MonoScriptCache*) {}
void TransferScriptObject(BinaryWriteTransfer&, MonoObject*, MonoClass*, MonoScriptCache*) {}
void TransferScriptObject(TypeTreeBuildTransfer&, MonoObject*, MonoClass*, MonoScriptCache*) {}
void TransferScriptObject(TypeTreeReadTransfer&, MonoObject*, MonoClass*, MonoScriptCache*) {}
void TransferScriptObject(PPtrRemapTransfer&, MonoObject*, MonoClass*, MonoScriptCache*) {}
} // namespace morix
