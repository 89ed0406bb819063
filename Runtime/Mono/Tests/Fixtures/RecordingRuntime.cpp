// A stand-in for the managed runtime library that records the calls the boot and the
// shutdown make, with their arguments, one line each. Every name of the function table is
// defined; those the boot does not call record themselves as unexpected. The child process
// reads the record through morix_recording_runtime_calls. With the environment variable
// MORIX_RECORDING_RUNTIME_FAIL_INIT set, creating the root domain fails.
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

using namespace morix;

namespace
{
// The string is created on the first call and never deleted, so a call recorded during static
// initialization or late in process exit still finds it alive.
std::string& Calls()
{
    static std::string* calls = new std::string();
    return *calls;
}

} // namespace

void RecordRuntimeCall(const std::string& line)
{
    Calls() += line;
    Calls() += '\n';
}

namespace
{
void Record(const std::string& line) { RecordRuntimeCall(line); }

// The quotes keep an empty string ('') distinct from a null pointer (null) in the record.
std::string Text(const char* text) { return text != nullptr ? std::string("'") + text + "'" : std::string("null"); }

// Dummy handles: distinct, never dereferenced by the engine during the boot.
MonoDomain* const kDomain = reinterpret_cast<MonoDomain*>(uintptr_t{0x1000});
MonoThread* const kThread = reinterpret_cast<MonoThread*>(uintptr_t{0x2000});
} // namespace

#define MORIX_RECORDING_EXPORT extern "C" __attribute__((visibility("default")))

// The pointer leads into the live record: a later recorded call may reallocate the string, so read
// or copy the text before calling the runtime again.
MORIX_RECORDING_EXPORT const char* morix_recording_runtime_calls() { return Calls().c_str(); }

MORIX_RECORDING_EXPORT void mono_set_find_plugin_callback(MonoFindPluginCallback callback)
{
    Record(std::string("mono_set_find_plugin_callback ") + (callback != nullptr ? "set" : "null"));
}
// Records "set" only when all three callbacks are non-null; one missing callback gives "null". The
// user data is reported separately, as in "mono_dl_fallback_register set nodata".
MORIX_RECORDING_EXPORT MonoDlFallbackHandler* mono_dl_fallback_register(MonoDlFallbackLoad load, MonoDlFallbackSymbol symbol,
                                                                        MonoDlFallbackClose close, void* userData)
{
    Record(std::string("mono_dl_fallback_register ") + (load && symbol && close ? "set" : "null") + (userData ? " data" : " nodata"));
    return nullptr;
}
MORIX_RECORDING_EXPORT int32_t mono_class_get_userdata_offset()
{
    Record("mono_class_get_userdata_offset");
    return 24;
}
MORIX_RECORDING_EXPORT void mono_set_dirs(const char* assemblies, const char* config)
{
    Record("mono_set_dirs " + Text(assemblies) + " " + Text(config));
}
MORIX_RECORDING_EXPORT void mono_set_assemblies_path_null_separated(const char* paths)
{
    // Spelled out byte by byte up to the double NUL: "\0" for each NUL.
    std::string line = "mono_set_assemblies_path_null_separated ";
    // The loop has no bound of its own, so the list must end with two NULs in a row. The bytes a,
    // NUL, b, NUL, NUL are recorded as a\0b\0\0.
    for (const char* c = paths;; ++c)
    {
        if (*c != '\0')
        {
            line += *c;
            continue;
        }
        line += "\\0";
        // Looks one byte ahead: the closing NUL is written here and the loop left, so nothing past
        // it is read.
        if (c[1] == '\0')
        {
            line += "\\0";
            break;
        }
    }
    Record(line);
}
MORIX_RECORDING_EXPORT void mono_set_signal_chaining(mono_bool chain)
{
    struct sigaction action;
    // With a null new action, sigaction only reports the current SIGSEGV handling and changes
    // nothing.
    sigaction(SIGSEGV, nullptr, &action);
    // The flag is tested too because sa_sigaction may share storage with sa_handler. A handler
    // installed without SA_SIGINFO therefore counts as "before-handlers".
    const bool installed = (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction != nullptr;
    Record("mono_set_signal_chaining " + std::to_string(chain) + (installed ? " after-handlers" : " before-handlers"));
}
MORIX_RECORDING_EXPORT uint32_t mono_parse_default_optimizations(const char* options)
{
    Record("mono_parse_default_optimizations " + Text(options));
    // A recognisable result: if the caller hands it on to mono_set_defaults, that line ends in 90,
    // the decimal form of 0x5A.
    return 0x5A;
}
MORIX_RECORDING_EXPORT void mono_set_defaults(int32_t verbose, uint32_t optimizations)
{
    Record("mono_set_defaults " + std::to_string(verbose) + " " + std::to_string(optimizations));
}
MORIX_RECORDING_EXPORT int32_t mono_morix_runtime_set_main_args(int32_t argc, char** argv)
{
    std::string line = "mono_morix_runtime_set_main_args " + std::to_string(argc);
    // Only the first argument is recorded. A null argv and a null argv[0] both read as "null".
    line += argv != nullptr ? " " + Text(argv[0]) : " null";
    Record(line);
    return 0;
}
MORIX_RECORDING_EXPORT void mono_morix_set_data_dir(const char* folder) { Record("mono_morix_set_data_dir " + Text(folder)); }
MORIX_RECORDING_EXPORT MonoDomain* mono_jit_init_version(const char* name, const char* version)
{
    Record("mono_jit_init_version " + Text(name) + " " + Text(version));
    // Only the variable's presence counts, so an empty value also makes this fail. The call is
    // recorded beforehand and appears in the record either way.
    return std::getenv("MORIX_RECORDING_RUNTIME_FAIL_INIT") != nullptr ? nullptr : kDomain;
}
MORIX_RECORDING_EXPORT void mono_config_parse(const char* file) { Record("mono_config_parse " + Text(file)); }
MORIX_RECORDING_EXPORT MonoThread* mono_thread_current()
{
    Record("mono_thread_current");
    return kThread;
}
MORIX_RECORDING_EXPORT void mono_thread_set_main(MonoThread* thread)
{
    // "current" means the handle that mono_thread_current gives out; a null or different pointer
    // reads as "other".
    Record(std::string("mono_thread_set_main ") + (thread == kThread ? "current" : "other"));
}
MORIX_RECORDING_EXPORT void mono_morix_domain_set_config(MonoDomain* domain, const char* folder, const char* file)
{
    Record(std::string("mono_morix_domain_set_config ") + (domain == kDomain ? "root " : "other ") + Text(folder) + " " + Text(file));
}
MORIX_RECORDING_EXPORT void mono_morix_set_embeddinghostname(const char* name) { Record("mono_morix_set_embeddinghostname " + Text(name)); }
MORIX_RECORDING_EXPORT void mono_runtime_unhandled_exception_policy_set(int32_t policy)
{
    Record("mono_runtime_unhandled_exception_policy_set " + std::to_string(policy));
}
// The function pointer is ignored, so the record shows which names were registered and in what
// order, not their targets.
MORIX_RECORDING_EXPORT void mono_add_internal_call(const char* name, const void*) { Record("mono_add_internal_call " + Text(name)); }
MORIX_RECORDING_EXPORT MonoDomain* mono_get_root_domain()
{
    Record("mono_get_root_domain");
    // Answers with the same handle as a successful mono_jit_init_version, whether or not that call
    // was made or failed.
    return kDomain;
}
// Nothing is torn down here, so the record stays readable after the cleanup call.
MORIX_RECORDING_EXPORT void mono_morix_jit_cleanup(MonoDomain* domain)
{
    Record(std::string("mono_morix_jit_cleanup ") + (domain == kDomain ? "root" : "other"));
}
