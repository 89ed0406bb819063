#pragma once
// The bundle loads scripts start by source: a file (with the archive's byte offset in it), a
// byte array and a managed stream. Each makes the source's load operation with the expected
// CRC under "Default" (asynchronous) or "TempAlloc" (synchronous), and starts it: an
// asynchronous load is opened and handed to the loading queue, a synchronous one completes
// on the calling thread. The operation comes back holding the caller's reference (the
// binding either gives it to the script's request object or reads the bundle's instance ID
// and releases it); null when none could be made.
//
//     AssetBundleLoadOperation* load = StartAssetBundleLoadFromFile(path, crc, offset, kAssetBundleLoadNow);
//     const InstanceID bundle = load != nullptr ? load->GetAssetBundleInstanceID() : 0;
//     if (load != nullptr)
//         load->Release();
//
// These three functions are where the AssetBundle bindings meet the source operations; they
// are all the bindings know of them.
//
// Main thread, inside internal calls.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class AssetBundleLoadOperation;

enum AssetBundleLoadTiming : int32_t
{
    kAssetBundleLoadInBackground = 0,
    kAssetBundleLoadNow = 1,
};

AssetBundleLoadOperation* StartAssetBundleLoadFromFile(const String& path, uint32_t expectedCrc, uint64_t offset, AssetBundleLoadTiming timing);
// The bytes are read before the call returns (the array may move afterwards).
AssetBundleLoadOperation* StartAssetBundleLoadFromMemory(const uint8_t* bytes, size_t size, uint32_t expectedCrc, AssetBundleLoadTiming timing);
// A read buffer size of 0 takes the stream reader's default.
AssetBundleLoadOperation* StartAssetBundleLoadFromManagedStream(MonoObject* stream, uint32_t expectedCrc, uint32_t readBufferSize,
                                                                AssetBundleLoadTiming timing);
} // namespace morix
