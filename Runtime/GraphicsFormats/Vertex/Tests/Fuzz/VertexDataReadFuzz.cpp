// Stored vertex data from arbitrary bytes through the binary read, its byte-swapping form and
// the type-tree-guided read; whatever layout comes out is then copied channel by channel into
// the default formats and into a single-channel view of every channel, so that the sanitizer
// stops on any byte of a block read or written outside it.
//
// Input: one byte choosing the read (0 binary, 1 big-endian binary, 2 type tree), then the
// stored VertexData.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

namespace
{
using namespace morix;

const TypeTree& VertexDataTree()
{
    static const TypeTree* tree = [] {
        TypeTree* built = new TypeTree();
        VertexData data;
        TypeTreeBuildTransfer build(*built);
        build.TransferWithTypeString(data, "Base", "VertexData");
        return built;
    }();
    return *tree;
}

template<class Read>
void ReadBinary(const dynamic_array<uint8_t>& bytes, VertexData& data, TransferOptionFlags flags)
{
    MemoryStreamCacheReader cache(bytes);
    Read transfer(flags);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    data.Transfer(transfer);
    transfer.GetCacheReader().EndReading();
}

// Layouts above a megabyte (a stored vertex count may ask for up to a gigabyte) are read but not
// copied: the copies would only repeat the same walks over more memory, at a third of the runs.
constexpr uint64_t kMaxCopiedDataSize = uint64_t(1) << 20;

void CopyEveryChannel(const VertexData& data)
{
    if (data.GetDataSize() > kMaxCopiedDataSize)
        return;
    // Into the default formats, interleaved: the converter over every present channel.
    const VertexData copy(data, data.GetChannelMask(), DefaultStreamLayout, DefaultChannelFormats, kMemVertexData);
    // Into a caller's buffer, one channel at a time, as the mesh getters do.
    const uint32_t count = data.GetVertexCount() < 4096 ? data.GetVertexCount() : 4096;
    std::vector<float> values(static_cast<size_t>(count) * 4 + 1);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!data.HasChannel(channel))
            continue;
        VertexData view;
        view.InitSingleChannel(values.data(), count, channel, ChannelFormat{kVertexFormatFloat, 4});
        CopyVertexChannels(count, 1u << channel, data, view);
    }
    VertexData swapped(data, data.GetChannelMask(), kMemVertexData);
    swapped.SwapEndianness();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    VertexData vertices;
    switch (data[0] % 3)
    {
    case 0: ReadBinary<BinaryReadTransfer>(bytes, vertices, kTransferOptionNone); break;
    case 1: ReadBinary<SwappedBinaryReadTransfer>(bytes, vertices, kTransferOptionSwapEndianess); break;
    default:
    {
        MemoryStreamCacheReader cache(bytes);
        ReadWithTypeTree(vertices, "VertexData", cache, 0, bytes.size(), VertexDataTree().Root(), kTransferOptionNone, kMemVertexData);
        break;
    }
    }
    CopyEveryChannel(vertices);
    return 0;
}
