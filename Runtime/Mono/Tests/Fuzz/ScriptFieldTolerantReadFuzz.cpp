// The tolerant read of a script object's fields along a hostile stored tree over hostile bytes:
// every field kind of one script class (numbers, strings, arrays, lists, nested classes and
// structs, fixed buffers, references, engine-backed values). The first byte picks the byte
// order (bit 0, option 0x200); then comes the stored tree in the flat form, and the rest is the
// object's data. A read must stay within the tree and the data, leave no array longer than the
// data could hold and managed memory the collector can walk; what it leaves must write and
// read back (binary) to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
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

void ReadAlongTree(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, TransferOptionFlags flags, MonoObject* instance)
{
    MemoryStreamCacheReader cache(bytes);
    TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), flags, kMemTempAlloc);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    if (transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != TypeTreeReadTransfer::kNotStored)
    {
        TransferScriptObject(transfer, instance, s_Class, s_Cache);
        transfer.EndTransfer();
    }
    if (transfer.GetCacheReader().EndReading() > bytes.size())
        std::abort();
}

// No array field the read made may be longer than the stored bytes could hold.
void CheckArrays(MonoObject* instance, size_t dataSize)
{
    for (const char* name :
         {"ints", "bools", "doubles", "texts", "vectors", "matrices", "properties", "inners", "nestedArray", "references"})
    {
        MonoClassField* field = GetManagedClassField(s_Class, name);
        if (field == nullptr)
            std::abort();
        MonoArray* array = nullptr;
        std::memcpy(&array, reinterpret_cast<uint8_t*>(instance) + GetManagedFieldOffset(field), sizeof(array));
        if (array != nullptr && static_cast<size_t>(ManagedArrayLength(array)) > dataSize)
            std::abort();
    }
}
} // namespace

// The runtime keeps blocks the leak check cannot see it hold (it points at them from its own
// heap); as for the tests, only its own library is named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmonosgen-2.0.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartScriptFieldFuzzing(argc, argv, MORIX_SCRIPT_FIELD_FUZZ_DATA_FOLDER, s_Class, s_Cache);
    RegisterTypeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool bigEndian = (data[0] & 1) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (!ReadTypeTree(tree, position, end, 17, bigEndian))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    MonoObject* read = CreateManagedObjectAndConstruct(s_Class);
    ReadAlongTree(tree, bytes, bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone, read);
    CheckArrays(read, bytes.size());
    if (!morix::fuzz::WritesAndReadsBackAlike(read, s_Class, s_Cache))
        std::abort();
    // A collection walks what the reads stored.
    if (++s_Runs % 64 == 0)
        CollectManagedGarbage(0);
    return 0;
}
