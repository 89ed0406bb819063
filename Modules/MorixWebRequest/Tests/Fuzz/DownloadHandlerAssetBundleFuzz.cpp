// Hostile response bodies through the asset-bundle download handler, as the transport feeds
// them: the first byte sets the block size (1 to 256 bytes times a power of two), the rest is
// the body, delivered block by block to OnReceiveData and ended by OnCompleteContent; then the
// bundle is taken on this (main) thread. What must hold: no read outside the bytes; the handler
// never takes more than it was given; it ends failed, loaded or taken; a failed handler gives
// no bundle and lets its loader go; code 19 exactly when it failed without a byte taken.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/AssetsLayer.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Modules/MorixWebRequest/DownloadHandlerAssetBundle.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 20;

void Check(bool condition)
{
    if (!condition)
        std::abort();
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const size_t block = (static_cast<size_t>(data[0] & 0x1f) + 1) << (data[0] >> 5);
    const uint8_t* body = data + 1;
    const size_t length = size - 1;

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
