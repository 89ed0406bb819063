#pragma once
// The two read fuzz targets of the stored rendering classes, written once. Each target file
// names its class's maker and checks (the *FuzzChecks.h beside it) and its transfer options.
// - The binary read: the first byte picks the byte order (bit 0: the byte-swapping read) and is
//   handed to the maker (the settings target picks its class from it); the rest is the stored
//   object. The read must stay within the bytes it was given.
// - The tolerant read: the first byte likewise; then come the stored tree in its flat form and
//   the object's data, read through the tree.
// A maker that answers null skips the input.
// A target file is one line: MORIX_BINARY_READ_FUZZ_TARGET(options, produce, check, checkRead,
// extra) or MORIX_TOLERANT_READ_FUZZ_TARGET(options, produce, checkRead, extra), with the
// harness's arguments below and the start-up's extra step (null for none).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
constexpr size_t kBinaryReadFuzzMaxInput = 1 << 12;
constexpr size_t kTolerantReadFuzzMaxInput = 1 << 14;

template<class Produce, class Check, class CheckRead>
int RunBinaryReadFuzz(const uint8_t* data, size_t size, TransferOptionFlags options, Produce produce, Check check, CheckRead checkRead)
{
    if (size == 0 || size > kBinaryReadFuzzMaxInput)
        return 0;
    auto* object = produce(data[0]);
    if (object == nullptr)
        return 0;
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    const uint64_t consumed = (data[0] & 1) != 0 ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *object, options)
                                                 : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *object, options);
    check(consumed <= bytes.size() + 3, "the read stays within the bytes");
    checkRead(*object);
    Object::Delete(object);
    return 0;
}

template<class Produce, class CheckRead>
int RunTolerantReadFuzz(const uint8_t* data, size_t size, TransferOptionFlags options, Produce produce, CheckRead checkRead)
{
    if (size == 0 || size > kTolerantReadFuzzMaxInput)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (!ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    auto* object = produce(data[0]);
    if (object == nullptr)
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    MemoryStreamCacheReader cache(bytes);
    const TransferOptionFlags flags = options | (swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone);
    ReadObjectWithTypeTree(*object, cache, 0, bytes.size(), tree.Root(), flags);
    checkRead(*object);
    Object::Delete(object);
    return 0;
}

// The engine with the rendering layer; the tolerant read converts stored types, and a target
// may need one more step (extra, null for none).
inline int StartReadFuzz(int* argc, char*** argv, bool typeConversions, void (*extra)())
{
    StartEngine(*argc, *argv, true, &InitializeRenderingLayer);
    if (typeConversions)
        RegisterTypeConversions();
    if (extra != nullptr)
        extra();
    return 0;
}
} // namespace morix::fuzz

#define MORIX_BINARY_READ_FUZZ_TARGET(options, produce, check, checkRead, extra)                                                           \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return morix::fuzz::StartReadFuzz(argc, argv, false, extra); }          \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                                                \
    {                                                                                                                                      \
        using namespace morix;                                                                                                             \
        return fuzz::RunBinaryReadFuzz(data, size, options, produce, check, checkRead);                                                    \
    }

#define MORIX_TOLERANT_READ_FUZZ_TARGET(options, produce, checkRead, extra)                                                                \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return morix::fuzz::StartReadFuzz(argc, argv, true, extra); }           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                                                \
    {                                                                                                                                      \
        using namespace morix;                                                                                                             \
        return fuzz::RunTolerantReadFuzz(data, size, options, produce, checkRead);                                                         \
    }
