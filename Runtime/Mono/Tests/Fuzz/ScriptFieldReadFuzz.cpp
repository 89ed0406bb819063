// The binary read of a script object's fields from bytes as an asset file may hold them,
// damaged or hostile: every field kind of one script class (numbers, strings, arrays, lists,
// nested classes and structs, fixed buffers, references, engine-backed values). A read must
// stay within the bytes and leave managed memory the collector can walk; what it leaves must
// write and read back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"
#include "Runtime/Mono/Tests/Fuzz/ScriptFieldFuzzRuntime.h"

namespace
{
using namespace morix;

MonoClass* s_Class = nullptr;
MonoScriptCache* s_Cache = nullptr;
uint32_t s_Runs = 0;
} // namespace

// The runtime keeps blocks the leak check cannot see it hold (it points at them from its own
// heap); as for the tests, only its own library is named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmonosgen-2.0.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartScriptFieldFuzzing(argc, argv, MORIX_SCRIPT_FIELD_FUZZ_DATA_FOLDER, s_Class, s_Cache);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    MonoObject* read = CreateManagedObjectAndConstruct(s_Class);
    morix::fuzz::ReadScriptBinary(input, read, s_Class, s_Cache);
    if (!morix::fuzz::WritesAndReadsBackAlike(read, s_Class, s_Cache))
        std::abort();
    // A collection walks what the reads stored.
    if (++s_Runs % 64 == 0)
        CollectManagedGarbage(0);
    return 0;
}
