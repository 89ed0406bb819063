/*
 * Loads an asset bundle out of a managed stream by wrapping the stream in a file the archive code
 * can read. LoadAsync and LoadSync take a strong handle on the stream before they enter the base
 * class, whose overridden steps OpenSourceInPlace and CopySource do the reading. Both steps get a
 * new file entry from MakeStreamEntry, which refuses when the operation holds no handle.
 */
#include "Runtime/Mono/Bundles/AssetBundleLoadFromManagedStreamOperation.h"

#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Bundles/ManagedStreamFile.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"

namespace morix
{
AssetBundleLoadFromManagedStreamOperation::AssetBundleLoadFromManagedStreamOperation(MemoryLabel label, MonoObject* stream,
                                                                                     int32_t readBufferSize)
    : AssetBundleLoadInPlaceOrCopyOperation(label)
    , m_Stream(stream)
    , m_ReadBufferSize(readBufferSize)
    , m_Domain(GetCurrentManagedDomain())
{
    SetBundleName(String("IO.Stream"));
}

AssetBundleLoadFromManagedStreamOperation::~AssetBundleLoadFromManagedStreamOperation()
{
    // An operation destroyed before it was loaded has no handle, so the attach is skipped with the
    // release.
    if (m_StreamHandle.HasHandle())
    {
        AttachThreadToScripting(m_Domain);
        ManagedObjectHandle::Release(m_StreamHandle);
        DetachThreadFromScripting();
    }
    m_Domain = nullptr;
}

void AssetBundleLoadFromManagedStreamOperation::TakeStreamHandle()
{
    // A second load keeps the first handle instead of taking another that would never be released.
    // A null stream leaves no handle, which later makes MakeStreamEntry return false.
    if (!m_StreamHandle.HasHandle() && m_Stream != nullptr)
        ManagedObjectHandle::AcquireStrong(m_StreamHandle, m_Stream);
}

bool AssetBundleLoadFromManagedStreamOperation::MakeStreamEntry(VfsEntry& entry)
{
    if (!m_StreamHandle.HasHandle())
        return false;
    ManagedObjectHandle fileHandle;
    AttachThreadToScripting(m_Domain);
    // The raw m_Stream pointer may be used here because the operation's own handle, tested above,
    // keeps the object alive.
    ManagedObjectHandle::AcquireStrong(fileHandle, m_Stream);
    DetachThreadFromScripting();
    if (!fileHandle.HasHandle())
        return false;
    CreateManagedStreamFile(entry, kMemFile, m_Stream, m_Domain, m_ReadBufferSize, fileHandle);
    return true;
}

int32_t AssetBundleLoadFromManagedStreamOperation::OpenSourceInPlace()
{
    VfsEntry entry;
    if (!MakeStreamEntry(entry))
        return kAssetBundleOpenFailed;
    // The reader keeps the file open for as long as it lives: the stream file cannot be
    // opened again from the entry once closed.
    const int32_t result = OpenArchive(entry, 0, false);
    entry.Detach();
    return result;
}

void AssetBundleLoadFromManagedStreamOperation::CopySource()
{
    VfsEntry entry;
    if (!MakeStreamEntry(entry))
    {
        // Nothing will be copied on this path, so the data is ended here, as it is when the file
        // does not open.
        FinishData();
        return;
    }
    VfsFile file;
    if (file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone))
    {
        CopyThroughConverter(file, 0);
        file.Close();
    }
    else
        FinishData();
    entry.Detach();
}

void AssetBundleLoadFromManagedStreamOperation::LoadAsync()
{
    TakeStreamHandle();
    LoadInPlaceOrCopyAsync();
}

void AssetBundleLoadFromManagedStreamOperation::LoadSync()
{
    TakeStreamHandle();
    LoadInPlaceOrCopySync();
}
} // namespace morix
