#include "Runtime/Mono/Runtime/ManagedStackTrace.h"

#include <cstdlib>
#include <cstring>

#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"

namespace morix
{
namespace
{
constexpr const char kFramePosition[] = "(at ";
constexpr size_t kFramePositionLength = sizeof(kFramePosition) - 1;
constexpr size_t kShortestTrace = 3;

// The runtime's records, as its embedding interface lays them out: the jit information
// begins with the method it describes (the function table offers no accessor for it), a
// source location with its file and row.
struct JitInfoHead
{
    MonoMethod* method;
};
struct SourceLocationLayout
{
    char* sourceFile;
    uint32_t row;
    uint32_t column;
    uint32_t ilOffset;
};

struct FramePosition
{
    String file;
    int32_t line;
    // Where the search for the next frame goes on.
    const char* next;
};

// The next "(at <file>:<line>" from the cursor; the line's ':' is the last one before the
// frame's closing parenthesis, so that a drive letter stays part of the file.
bool FindFramePosition(const char* cursor, FramePosition& position)
{
    const char* start = std::strstr(cursor, kFramePosition);
    if (start == nullptr)
        return false;
    start += kFramePositionLength;
    const char* close = std::strpbrk(start, ")\n");
    const char* end = close != nullptr ? close : start + std::strlen(start);
    const char* colon = nullptr;
    for (const char* c = start; c < end; ++c)
        if (*c == ':')
            colon = c;
    if (colon == nullptr)
        return false;
    position.file = String(start, static_cast<size_t>(colon - start));
    for (char& c : position.file)
        if (c == '\\')
            c = '/';
    position.line = static_cast<int32_t>(std::strtol(colon + 1, nullptr, 10));
    position.next = end;
    return true;
}

bool BeginsWith(const String& text, const String& prefix)
{
    return text.length() >= prefix.length() && std::memcmp(text.c_str(), prefix.c_str(), prefix.length()) == 0;
}
} // namespace

void PostprocessManagedStackTrace(const char* stackTrace, String& result)
{
    MonoMethod* postprocess = GetEngineMethodIfLoaded(kEngineMethodStackTraceUtilityPostprocessStacktrace);
    if (postprocess == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(postprocess);
    call.SetLogExceptions(false);
    call.Arguments().AddString(stackTrace);
    call.Arguments().AddInt(1);
    MonoException* exception = nullptr;
    MonoString* processed = call.InvokeForManagedString(&exception);
    result = ManagedStringToEngineString(exception == nullptr ? processed : nullptr);
}

bool ExtractFileAndLineFromStackTrace(const String& stackTrace, int32_t& line, String& file)
{
    if (!HasVirtualFileSystem() || stackTrace.length() <= kShortestTrace)
        return false;
    FramePosition first;
    if (!FindFramePosition(stackTrace.c_str(), first))
        return false;
    file = first.file;
    line = first.line;

    const String projectFolder = GetProjectFolder();
    if (projectFolder.empty() || BeginsWith(file, projectFolder) || !StringHasColon(file))
        return true;
    FramePosition later;
    for (const char* cursor = first.next; FindFramePosition(cursor, later); cursor = later.next)
    {
        if (later.file.empty() || !StringHasColon(later.file))
        {
            file = later.file;
            line = later.line;
            return true;
        }
    }
    return true;
}
bool ResolveManagedStackFrame(void* address, ManagedStackFrame& frame)
{
    if (GetMonoManagerInstance() == nullptr || GetScriptingRuntimeLibraryHandle() == nullptr)
        return false;
    MonoDomain* domain = g_ScriptingRuntime.mono_domain_get();
    MonoJitInfo* jitInfo = domain != nullptr ? g_ScriptingRuntime.mono_jit_info_table_find(domain, address) : nullptr;
    if (jitInfo == nullptr)
        return false;
    MonoMethod* method = reinterpret_cast<const JitInfoHead*>(jitInfo)->method;
    frame.methodName = GetManagedMethodName(method);
    frame.fullMethodName = GetManagedMethodFullName(method);
    frame.imageName = GetManagedClassImageName(GetManagedMethodClass(method));
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(g_ScriptingRuntime.mono_jit_info_get_code_start(jitInfo));
    if (MonoDebugSourceLocation* location =
            g_ScriptingRuntime.mono_debug_lookup_source_location(method, static_cast<uint32_t>(offset), domain))
    {
        const SourceLocationLayout* layout = reinterpret_cast<const SourceLocationLayout*>(location);
        frame.sourceFile = layout->sourceFile != nullptr ? layout->sourceFile : "";
        frame.line = static_cast<int32_t>(layout->row);
        g_ScriptingRuntime.mono_debug_free_source_location(location);
    }
    return true;
}
} // namespace morix
