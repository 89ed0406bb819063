// The scripting manager's stored form as a data folder's global managers file may hold it,
// damaged or hostile: its script list and its assembly names and kinds. A read must leave
// the script list sorted and without repeats, and what a read leaves must write and read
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
#include "Runtime/Mono/MonoManager.h"

namespace
{
using namespace morix;

MonoManager* s_Manager = nullptr;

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
    s_Manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read(data, size);
    const dynamic_array<InstanceID>& scripts = s_Manager->GetScripts();
    for (size_t i = 1; i < scripts.size(); ++i)
        if (scripts[i - 1] >= scripts[i])
            std::abort();
    (void)s_Manager->GetAssemblyType(static_cast<int32_t>(s_Manager->GetAssemblyTypes().size()) - 1);

    const dynamic_array<uint8_t> first = Write();
    Read(first.data(), first.size());
    const dynamic_array<uint8_t> second = Write();
    if (first.size() != second.size() || std::memcmp(first.data(), second.data(), first.size()) != 0)
        std::abort();
    return 0;
}
