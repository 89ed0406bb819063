#pragma once
// The internal calls of the script object classes that share a registrar with other classes:
// "MorixEngine.ScriptableObject" (CreateInstance, CreateInstanceFromType and
// Internal_CreateScriptableObject), registered by the first core registrar after the
// coroutine's call. Main thread, during the binding registration.

namespace morix
{
void RegisterScriptableObjectInternalCalls();
} // namespace morix
