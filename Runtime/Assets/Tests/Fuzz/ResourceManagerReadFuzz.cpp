// The resource manager's binary read over hostile bytes (the global managers file holds it).
// The first byte picks the byte order (bit 0: the byte-swapping form); the rest is the stored
// data. Every count and length must be bounded by the bytes there are, the read must end
// inside them, the dependency table must come out sorted, a lower-case key must be found by
// itself, and the walks over the table must end however the records refer to each other;
// what the manager writes back must read back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Assets/ResourceManager.h"
#include "Runtime/Assets/Tests/Fuzz/WrittenFormCheck.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 4096;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

ResourceManager* Produce()
{
    return static_cast<ResourceManager*>(ProduceObject(ResourceManager::GetStaticTypeRecord(), ResourceManager::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
}

template<class Read>
void ReadManager(const dynamic_array<uint8_t>& bytes)
{
    ResourceManager* manager = Produce();
    const size_t size = bytes.size();
    Check(test::ReadObjectBytes<Read>(bytes, *manager) <= size + 3);
    Check(manager->GetContainer().size() * 16 <= size);
    size_t references = 0;
    const dynamic_array<ResourceManager_Dependency>& dependencies = manager->GetDependentAssets();
    for (size_t i = 0; i < dependencies.size(); ++i)
    {
        references += dependencies[i].m_Dependencies.size();
        Check(i == 0 || dependencies[i - 1].m_Object.GetInstanceID() <= dependencies[i].m_Object.GetInstanceID());
    }
    // Each count is bounded by the bytes left when it is read; past the end the read gives zeros.
    Check(dependencies.size() * 16 <= size && references * 12 <= size);
    for (const ResourceManager::Container::value_type& entry : manager->GetContainer())
    {
        Check(entry.first.length() <= size);
        // A stored key is found by itself when it is lower case (the lookup lowers its query).
        const ResourceManager::Range range = manager->FindPath(entry.first);
        Check(range.first != range.second || AssignLowercase(entry.first) != entry.first);
        dynamic_array<InstanceID> list(kMemTempAlloc);
        manager->CollectDependencies(entry.second, list);
        Check(!list.empty() && list.size() <= dependencies.size() + references + 1);
    }

    Object::Delete(fuzz::CheckWrittenFormReadsBack(*manager, true));
    Object::Delete(manager);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const bool swapped = (data[0] & 1) != 0;
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    if (swapped)
        ReadManager<SwappedBinaryReadTransfer>(bytes);
    else
        ReadManager<BinaryReadTransfer>(bytes);
    return 0;
}
