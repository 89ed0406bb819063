#include "Runtime/Mono/ManagedFrameResolver.h"

#include <cstdint>

#include "Runtime/Foundation/Platform/NativeStackTrace.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
// The runtime's code-table entry begins with its method (for entries of compiled methods) and
// holds the code start two words in. The function table has no getter for the method, so the
// entry is read directly, and only when its code-start word is where that layout puts it.
MonoMethod* MethodOfJitInfo(MonoJitInfo* entry)
{
    void* const* words = reinterpret_cast<void* const*>(entry);
    if (words[2] != g_ScriptingRuntime.mono_jit_info_get_code_start(entry))
        return nullptr;
    return static_cast<MonoMethod*>(words[0]);
}

// Mirrors the runtime's source location record: file, row, column, IL offset.
struct SourceLocationRecord
{
    char* sourceFile;
    uint32_t row;
    uint32_t column;
    uint32_t ilOffset;
};
} // namespace

bool ResolveManagedFrame(void* address, ManagedFrameInfo& info)
{
    if (!IsScriptingRuntimeInitialized())
        return false;
    ScriptingRuntimeFunctionTable& runtime = g_ScriptingRuntime;
    MonoDomain* domain = runtime.mono_domain_get();
    if (domain == nullptr)
        domain = runtime.mono_get_root_domain();
    MonoJitInfo* entry = domain != nullptr ? runtime.mono_jit_info_table_find(domain, address) : nullptr;
    MonoMethod* method = entry != nullptr ? MethodOfJitInfo(entry) : nullptr;
    if (method == nullptr)
        return false;
    info.methodName = runtime.mono_method_get_name(method);
    if (char* fullName = runtime.mono_method_full_name(method, 1))
    {
        info.fullMethodName = fullName;
        runtime.mono_morix_g_free(fullName);
    }
    MonoClass* klass = runtime.mono_method_get_class(method);
    MonoImage* image = klass != nullptr ? runtime.mono_class_get_image(klass) : nullptr;
    info.imageName = image != nullptr ? runtime.mono_image_get_name(image) : "";
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(runtime.mono_jit_info_get_code_start(entry));
    if (MonoDebugSourceLocation* location = runtime.mono_debug_lookup_source_location(method, static_cast<uint32_t>(offset), domain))
    {
        const auto* record = reinterpret_cast<const SourceLocationRecord*>(location);
        info.sourceFile = record->sourceFile != nullptr ? record->sourceFile : "";
        info.sourceLine = record->row;
        runtime.mono_debug_free_source_location(location);
    }
    return true;
}
} // namespace morix
