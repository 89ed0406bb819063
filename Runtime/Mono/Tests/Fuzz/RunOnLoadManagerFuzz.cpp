// The run-on-load manager's stored form as a data folder's global managers file may hold it,
// damaged or hostile: names, class and method records and four lists of indices into them.
// Running the lists must skip every index outside its array (no scripting manager is loaded,
// so no class is found and nothing is called), and what a read leaves must write and read
// back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

namespace
{
using namespace morix;

RuntimeInitializeOnLoadManager* s_Manager = nullptr;

void Read(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    s_Manager->VirtualTransfer(transfer);
    transfer.GetCacheReader().EndReading();
}

dynamic_array<uint8_t> Write()
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    s_Manager->VirtualTransfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeMonoLayer);
    s_Manager = static_cast<RuntimeInitializeOnLoadManager*>(ProduceObject(RuntimeInitializeOnLoadManager::GetStaticTypeRecord(),
                                                                           RuntimeInitializeOnLoadManager::GetStaticTypeRecord(), 0,
                                                                           kMemBaseObject, CreationMode::kRegister));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read(data, size);
    s_Manager->RunLoadMethods(true);
    s_Manager->RunLoadMethods(false);

    const dynamic_array<uint8_t> first = Write();
    Read(first.data(), first.size());
    const dynamic_array<uint8_t> second = Write();
    if (first.size() != second.size() || std::memcmp(first.data(), second.data(), first.size()) != 0)
        std::abort();
    return 0;
}
