// Hostile response bodies through the asset-bundle download handler, as the transport feeds
// them: the first byte sets the block size (1 to 256 bytes times a power of two), the rest is
// the body, delivered block by block to OnReceiveData and ended by OnCompleteContent; then the
// bundle is taken on this (main) thread. What must hold: no read outside the bytes; the handler
// never takes more than it was given; it ends failed, loaded or taken; a failed handler gives
// no bundle and lets its loader go; code 19 exactly when it failed without a byte taken.
// Archives whose blocks name more than the archive fuzz limits are skipped, as the archive
// targets skip them (see ArchiveFuzzLimits.h): the readers take a block's size at its word.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/ArchiveFuzzLimits.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Modules/MorixWebRequest/DownloadHandlerAssetBundle.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 20;
constexpr char kProbePath[] = "mem:/fuzz/download-probe";

MemoryFileSystem* g_Memory = nullptr;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// False for a body that opens as an archive with a block, or blocks together, beyond the limits
// (or an LZMA block information beyond them); anything else is fed as it is.
bool IsSmallEnoughToLoad(const uint8_t* body, size_t length)
{
    if (!fuzz::HasSmallBlockInformation(body, length))
        return false;
    // Borrowed, never written: the reader only reads.
    g_Memory->CreateFileFromBuffer(kProbePath, const_cast<uint8_t*>(body), length, false);
    bool small = true;
    ArchiveReaderRef reader(CreateArchiveReader(kMemFile));
    if (reader.Get() != nullptr && reader->Open(VfsEntry(kProbePath), 0, true) == 0)
    {
        uint64_t total = 0;
        for (const ArchiveBlock& block : reader->GetBlockInfo().blocks)
        {
            small = small && block.uncompressedSize <= fuzz::kFuzzLargestBlockSize;
            total += block.uncompressedSize;
        }
        small = small && total <= fuzz::kFuzzLargestReadData;
        reader->CloseFile();
    }
    reader.Reset();
    GetVirtualFileSystem()->Delete(kProbePath, false);
    return small;
}

void InitializeLayers(int argc, const char* const* argv)
{
    InitializeAssetsLayer(argc, argv);
    CreateObjectStore();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeLayers);
    g_Memory = GetVirtualFileSystem()->AcquireMemoryFileSystem();
    return g_Memory != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const size_t block = (static_cast<size_t>(data[0] & 0x1f) + 1) << (data[0] >> 5);
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    if (!IsSmallEnoughToLoad(body, length))
        return 0;

    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(String("https://fuzz.test/b.bundle"), 0);
    Check(handler->OnStartTransfer() == kWebErrorOK);
    size_t taken = 0;
    for (size_t at = 0; at < length; at += block)
    {
        const size_t count = length - at < block ? length - at : block;
        const size_t accepted = handler->OnReceiveData(body + at, count);
        Check(accepted == 0 || accepted == count);
        taken += accepted;
        if (accepted == 0)
            break;
    }
    Check(handler->GetReceivedBytes() == taken);
    handler->OnCompleteContent();
    const int32_t state = handler->GetState();
    Check(state == kAssetBundleHandlerFailed || state == kAssetBundleHandlerLoaded);
    Check(handler->IsDone());
    Check((handler->GetErrorCode() == kWebErrorReceivedNoData) == (state == kAssetBundleHandlerFailed && taken == 0));
    AssetBundle* bundle = handler->GetAssetBundle();
    if (state == kAssetBundleHandlerFailed)
        Check(bundle == nullptr && !handler->HoldsLoader());
    if (bundle != nullptr)
        AssetBundle::Unload(bundle, true, true);
    handler->Release();
    return 0;
}
