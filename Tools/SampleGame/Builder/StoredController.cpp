/*
 * Turns a built controller constant into a live AnimatorController by writing it to memory and
 * reading the bytes back, and hashes the names such constants use.
 */
#include "Tools/SampleGame/Builder/StoredController.h"

#include <algorithm>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"

namespace morix
{
// Sorts stored.names in place, so the caller's table is reordered too. Transfer dereferences
// stored.allocator, which must therefore be set beforehand.
AnimatorController* ReadBackController(StoredAnimatorController& stored, LinearBlobAllocator& allocator)
{
    std::sort(stored.names.begin(), stored.names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter writeCache(bytes);
    BinaryWriteTransfer write(kTransferOptionNone, &allocator);
    write.GetCacheWriter().InitWrite(writeCache);
    stored.Transfer(write);
    // The write must be complete before the reader takes bytes and their size.
    write.GetCacheWriter().CompleteWriting();
    AnimatorController* controller = Make<AnimatorController>();
    MemoryStreamCacheReader readCache(bytes);
    BinaryReadTransfer read(kTransferOptionNone, kMemTempAlloc);
    read.GetCacheReader().InitRead(readCache, 0, bytes.size());
    controller->VirtualTransfer(read);
    read.GetCacheReader().EndReading();
    // A missing constant or a changed clip count means the round trip failed, so this comes before
    // AwakeFromLoad.
    if (controller->GetControllerConstant(false) == nullptr || controller->GetClipList().size() != stored.clips.size())
        Fail(std::string("cannot read the controller ") + stored.name.c_str());
    controller->AwakeFromLoad(kAwakeModeDefault);
    return controller;
}

uint32_t NameHash(const std::string& name) { return ComputeCrc32(name.c_str(), name.size()); }
} // namespace morix
