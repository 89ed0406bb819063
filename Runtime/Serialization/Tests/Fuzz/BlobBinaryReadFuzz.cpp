// The binary read of a blob over hostile bytes: the first byte picks the byte order (bit 0)
// and whether the allocator refuses after a few requests (bit 1); the rest is the stream. Every
// count must be bounded by the bytes left, every pointer and array read must land in storage
// of the allocator, a refused allocation must stop the read, and every value the root reaches
// afterwards must lie inside its storage.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"

namespace
{
using namespace morix;

// A block allocator that refuses from its n-th request on.
class RationedAllocator final : public BlobAllocator
{
public:
    explicit RationedAllocator(int ration) : m_Ration(ration) {}
    void* Allocate(size_t size, size_t alignment) override { return m_Ration-- > 0 ? m_Blocks.Allocate(size, alignment) : nullptr; }
    void Deallocate(void*) override {}

private:
    int m_Ration;
    BlockBlobAllocator m_Blocks{kMemTempAlloc};
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    RationedAllocator allocator((data[0] & 2) != 0 ? data[0] >> 2 : 1 << 30);
    test::BlobRoot root;
    test::ReadBlobBinary(bytes, root, allocator, swap);
    // Elements the data cannot hold were never allocated.
    if (root.m_Ids.size() * sizeof(uint32_t) > bytes.size() || root.m_Branches.size() > bytes.size())
        std::abort();
    test::SumBlobRoot(root);
    return 0;
}
