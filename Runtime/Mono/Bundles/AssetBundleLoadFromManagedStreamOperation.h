#pragma once
// The bundle load from a script's System.IO.Stream ("IO.Stream" in messages): the stream is
// read as a file (ManagedStreamFile) and its archive opened in place, or, when it cannot be
// read in place, copied through the archive converter on the same background job. The
// operation holds a strong handle on the stream from the start of the load until it is
// destroyed; each file made over the stream gets a handle of its own.
//
//     auto* operation = MORIX_NEW(AssetBundleLoadFromManagedStreamOperation, kMemDefault, kMemDefault, stream, 0);
//     operation->SetExpectedCrc(crc);
//     operation->LoadAsync();
//
// Threads: made on a thread attached to the scripting domain (its domain is kept); the
// jobs attach to that domain around every script call.

#include <cstdint>

#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class AssetBundleLoadFromManagedStreamOperation : public AssetBundleLoadInPlaceOrCopyOperation
{
public:
    // A read buffer size of 0 takes the stream file's default.
    AssetBundleLoadFromManagedStreamOperation(MemoryLabel label, MonoObject* stream, int32_t readBufferSize);
    ~AssetBundleLoadFromManagedStreamOperation() override;

    void LoadAsync();
    void LoadSync();

private:
    void TakeStreamHandle();
    // Fills the entry with a new stream file over the stream; false when no handle could be had.
    bool MakeStreamEntry(VfsEntry& entry);
    int32_t OpenSourceInPlace() override;
    void CopySource() override;

    MonoObject* m_Stream;
    ManagedObjectHandle m_StreamHandle;
    int32_t m_ReadBufferSize;
    MonoDomain* m_Domain;
};
} // namespace morix
