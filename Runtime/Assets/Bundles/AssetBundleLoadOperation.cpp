/*
 * Opens a bundle archive, checks its CRC and turns it into a registered AssetBundle object, or
 * records why that failed. OpenArchive leaves a readable archive in m_Archive or reports that a
 * conversion must supply one. IntegrateMainThread then runs IntegrateArchive, which ends in
 * CreateAssetBundle, where ownership of the archive and its folder passes to the bundle. The steps
 * share m_Archive and m_ResultCode: a code set at an earlier step makes completion drop the
 * archive instead of mounting it. QueueAndRelease or FinishAndRelease must be the loader's last
 * use of the operation, since each gives up a reference.
 */
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Archive/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/Bundles/AssetBundleNames.h"
#include "Runtime/Assets/Bundles/AssetBundleUnloading.h"
#include "Runtime/Assets/PreloadQueue.h"

namespace morix
{
namespace
{
// The messages of codes 0 to 9, formatted with the bundle name; any other code is internal.
constexpr const char* kResultMessages[] = {
    "",
    "Cancelled loading AssetBundle '%s'.",
    "AssetBundle '%s' has invalid crc!",
    "Failed to initialize cache for the AssetBundle '%s'.",
    "The '%s' file is not a valid AssetBundle.",
    "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.",
    "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.",
    "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.",
    "Failed to read data for the AssetBundle '%s'.",
    "Failed to decompress data for the AssetBundle '%s'.",
};
constexpr const char* kInternalErrorMessage = "The AssetBundle '%s' can't be loaded because of internal error.";
// Taken from the table so the bounds test in GetResultMessage follows it. With ten entries, codes
// 0 to 9 have their own message and code 10 gets the internal error text.
constexpr int32_t kResultMessageCount = static_cast<int32_t>(sizeof(kResultMessages) / sizeof(kResultMessages[0]));

// The object store's load options for bundle files.
constexpr TransferOptionFlags kBundleFileOptions = kTransferOptionObjectStoreRead;

void UnmountArchive(ArchiveReader* archive) { GetArchiveRedirectFileSystem()->UnmountArchive(archive); }
} // namespace

AssetBundleLoadOperation::AssetBundleLoadOperation(MemoryLabel label)
    : PreloadOperation(label)
    , m_ArchiveFolder(kMemString)
    , m_ArchiveFolderIsCached(false)
    , m_Archive(nullptr)
    , m_AssetBundleInstanceID(0)
    , m_ExpectedCrc(0)
    , m_ResultCode(kAssetBundleLoadSucceeded)
    , m_ErrorText(kMemString)
    , m_BundleName("<no name>", kMemString)
    , m_CheckCompatibility(true)
{
    // The second reference belongs to whatever finishes the load.
    Retain();
}

// After a successful hand-over m_Archive is null and the folder name is empty, so the bundle's
// archive and folder are left alone.
AssetBundleLoadOperation::~AssetBundleLoadOperation()
{
    // The archive goes before the folder, because a converted archive reads its data from a file
    // inside that folder.
    ReleaseArchive();
    // A folder still here was never handed to a bundle.
    ReleaseArchiveFolder(m_ArchiveFolder, m_ArchiveFolderIsCached);
}

// Code 0 only means that nothing has failed so far, so the base class's state decides. With any
// other code the operation counts as done even before its completion step has run.
bool AssetBundleLoadOperation::IsDone() const { return GetResultCode() != kAssetBundleLoadSucceeded || PreloadOperation::IsDone(); }

// From here this operation answers for the folder: the destructor releases it unless
// CreateAssetBundle passes it to a bundle first.
void AssetBundleLoadOperation::SetArchiveFolder(const String& folder, bool cached)
{
    m_ArchiveFolder.Assign(folder);
    m_ArchiveFolderIsCached = cached;
}

void AssetBundleLoadOperation::ReleaseArchive()
{
    if (m_Archive == nullptr)
        return;
    m_Archive->Release();
    // Clearing the pointer makes a second call harmless, which matters because failure paths and
    // the destructor both call this.
    m_Archive = nullptr;
}

// On success m_Archive holds the reader with its directory loaded. On every other return it is
// null, so a conversion or the destructor starts without a leftover reader.
int32_t AssetBundleLoadOperation::OpenArchive(const VfsEntry& source, uint64_t offset, bool releaseFileWhenIdle)
{
    ReleaseArchive();
    m_Archive = CreateArchiveReader(kMemFile);
    if (m_Archive == nullptr)
        return kAssetBundleOpenFailed;
    const int32_t opened = m_Archive->Open(source, offset, releaseFileWhenIdle);
    if (opened != kArchiveReadOk)
    {
        // The block list and directory lie past what the file holds in place: a conversion
        // may still recover the archive. Anything else is a bad archive (the reader said so).
        ReleaseArchive();
        return opened == kArchiveReadIncomplete ? kAssetBundleOpenNeedsConversion : kAssetBundleOpenFailed;
    }
    // Older containers keep their directory inside compressed data, and streamed compressed
    // blocks cannot be read at random positions: neither is readable in place. Nor is an
    // archive cut short: its copy through the converter ends with the failure that names it.
    if (!m_Archive->IsDirectoryLoaded() || m_Archive->HasStreamedCompressedBlocks() || !m_Archive->FileHoldsAllBlocks())
    {
        m_Archive->CloseFile();
        ReleaseArchive();
        return kAssetBundleOpenNeedsConversion;
    }
    // Runs while the file is still open from Open above. A mismatch is final: it has already set
    // code 2, and the answer is failed, not needs conversion, so the same data is not copied and
    // checked again.
    if (!CheckCrc())
    {
        m_Archive->CloseFile();
        ReleaseArchive();
        return kAssetBundleOpenFailed;
    }
    // The opening's use of the file ends; with releaseFileWhenIdle the reader closes it until
    // data is read.
    m_Archive->CloseFile();
    return kAssetBundleOpenedInPlace;
}

int32_t AssetBundleLoadOperation::OpenArchiveAtPath(const String& path, uint64_t offset)
{
    VfsEntry entry(path.c_str());
    // Passing true means the bundle's file is not kept open while no data is being read.
    const int32_t result = OpenArchive(entry, offset, true);
    entry.Detach();
    return result;
}

// The CRC covers the uncompressed bytes of all blocks in order, so it does not depend on how the
// archive is compressed.
bool AssetBundleLoadOperation::CheckCrc()
{
    if (m_Archive == nullptr)
        return false;
    if (m_ExpectedCrc == 0)
        return true;
    uint64_t total = 0;
    for (const ArchiveBlock& block : m_Archive->GetBlockInfo().blocks)
        total += block.uncompressedSize;
    void* buffer = MORIX_MALLOC(kMemTempAlloc, kAssetBundleCrcPieceSize);
    uint32_t crc = Crc32Begin();
    if (buffer != nullptr)
    {
        uint64_t position = 0;
        while (position < total)
        {
            // The last piece is cut to what remains: a total of 70000 bytes is requested as 32768,
            // 32768 and 4464 when every read is full.
            const uint64_t piece = total - position < kAssetBundleCrcPieceSize ? total - position : kAssetBundleCrcPieceSize;
            uint64_t read = 0;
            // A read that yields nothing must also end the loop, or position would never advance.
            // The CRC then covers only the bytes read so far and is compared as usual.
            if (!m_Archive->Read(position, piece, buffer, &read) || read == 0)
                break;
            crc = Crc32Update(crc, buffer, static_cast<size_t>(read));
            position += read;
        }
        MORIX_FREE(kMemTempAlloc, buffer);
    }
    crc = Crc32End(crc);
    if (crc == m_ExpectedCrc)
        return true;
    const String text = FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", m_ExpectedCrc,
                                     crc, m_BundleName.c_str());
    SetResult(kAssetBundleLoadCrcMismatch, text.c_str());
    return false;
}

// Mounts the archive, opens its serialized files in the object store and goes on to the bundle
// object. Later steps rely on earlier ones, so each failure after the mount unloads the files
// first and unmounts the archive second.
bool AssetBundleLoadOperation::IntegrateArchive()
{
    if (m_Archive == nullptr)
        return false;
    ObjectStore* store = GetObjectStorePtr();
    if (store == nullptr)
    {
        SetResult(kAssetBundleLoadInternalError);
        return false;
    }
    const ArchiveDirectory& nodes = m_Archive->GetDirectory();
    // The first node's path gives both the mount directory and the path prefix of every file, so
    // the two stay in step.
    const String firstName = nodes.empty() ? String() : nodes[0].path;
    const String mountDirectory = GetAssetBundleArchiveDirectory(firstName);
    const String mountPath = GetAssetBundleArchivePath(firstName);
    m_Archive->SetMountPrefix(mountDirectory.c_str());

    dynamic_array<String> paths(kMemTempAlloc);
    for (const ArchiveNode& node : nodes)
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            paths.push_back(JoinPaths(mountPath, node.path));
    if (paths.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }

    // Held from the already-loaded test until every file is loaded and checked, so a second
    // bundle with the same files finds them loaded.
    store->Lock();
    // Every path is tested before anything is mounted or opened, so a refusal here has nothing to
    // undo but the lock.
    for (const String& path : paths)
    {
        if (store->IsFileOpen(path))
        {
            store->Unlock();
            SetResult(kAssetBundleLoadFilesAlreadyLoaded);
            return false;
        }
    }
    // Mounting comes before the opens below, because their paths lie under the archive's mount
    // path.
    if (!GetArchiveRedirectFileSystem()->MountArchive(m_Archive))
    {
        store->Unlock();
        SetResult(kAssetBundleLoadIncompatible);
        return false;
    }
    for (const String& path : paths)
    {
        if (!store->OpenStreamFile(path, path, kBundleFileOptions, 0, -1))
        {
            store->Unlock();
            SetResult(kAssetBundleLoadIncompatible);
            // The whole list is passed, including files the loop had not reached when one failed
            // to open.
            UnloadSerializedFiles(paths);
            UnmountArchive(m_Archive);
            return false;
        }
    }
    if (GetCheckCompatibility())
    {
        String error;
        for (const String& path : paths)
        {
            if (!CheckSerializedFileCompatibility(path, m_BundleName, error))
            {
                store->Unlock();
                SetResult(kAssetBundleLoadIncompatible, error.c_str());
                UnloadSerializedFiles(paths);
                UnmountArchive(m_Archive);
                return false;
            }
        }
    }
    store->Unlock();
    // The bundle object is looked for in the first serialized file only.
    return CreateAssetBundle(paths[0]);
}

// Looks for the bundle object under local identifiers 1 and 2 of the file, then gives it the
// archive. Identifier 0 stands for not found.
bool AssetBundleLoadOperation::CreateAssetBundle(const String& firstFilePath)
{
    ObjectStore* store = GetObjectStorePtr();
    const TypeRecord* bundleType = AssetBundle::GetStaticTypeRecord();
    AssetBundle* bundle = nullptr;
    if (store != nullptr)
    {
        int64_t localIdentifier = 0;
        if (store->ClassOfObjectInFile(firstFilePath, 1) == bundleType)
            localIdentifier = 1;
        else if (store->ClassOfObjectInFile(firstFilePath, 2) == bundleType)
            localIdentifier = 2;
        const InstanceID instanceID = localIdentifier != 0 ? store->InstanceIDForFileObject(firstFilePath, localIdentifier) : 0;
        if (instanceID != 0)
        {
            // An object already in memory is reused, and loading is tried only when there is none.
            Object* object = FindInInstanceIDMap(instanceID, true);
            if (object == nullptr)
                object = LoadObjectByInstanceID(instanceID);
            // The type is confirmed before the static_cast, which checks nothing itself.
            if (object != nullptr && object->IsDerivedFrom(bundleType))
                bundle = static_cast<AssetBundle*>(object);
        }
    }
    if (bundle == nullptr)
    {
        // An archive without a bundle object gets an empty one, which the runtime check refuses.
        bundle = static_cast<AssetBundle*>(ProduceObject(bundleType, bundleType, 0, kMemBaseObject, CreationMode::kRegister));
        if (bundle == nullptr)
        {
            SetResult(kAssetBundleLoadInternalError);
            return false;
        }
        bundle->Reset();
        bundle->AwakeFromLoad(kAwakeModeClone);
        // With compatibility checks switched off this empty bundle is not refused, and the load
        // succeeds with it.
        bundle->SetRuntimeCompatibility(0);
    }
    // Ownership changes here. Both members are cleared right after so that the destructor does not
    // release what the bundle now uses, and a later failure has to unload the bundle instead of
    // calling ReleaseArchive.
    bundle->AttachArchive(m_Archive, m_ArchiveFolder, m_ArchiveFolderIsCached);
    m_Archive = nullptr;
    m_ArchiveFolder.clear();

    if (GetCheckCompatibility())
    {
        String error;
        if (!bundle->IsCompatibleWithRuntime(m_BundleName, error))
        {
            SetResult(kAssetBundleLoadIncompatible, error.c_str());
            AssetBundle::Unload(bundle, true, true);
            return false;
        }
    }
    if (AssetBundleManager* registry = GetAssetBundleRegistry())
        registry->RegisterAssetBundle(*bundle);
    // Stored last, so a thread that reads a nonzero ID gets a bundle that has passed the checks
    // and the registration step.
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    return true;
}

void AssetBundleLoadOperation::SetResult(int32_t code, const char* text)
{
    int32_t expected = kAssetBundleLoadSucceeded;
    // The exchange succeeds only while the code is still 0, so one caller wins and only that
    // caller writes the text. If Cancel sets 1 and a CRC mismatch follows, the code stays 1 and
    // the cancel message is kept.
    if (code == kAssetBundleLoadSucceeded || !m_ResultCode.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    const String message = text != nullptr ? String(text) : GetResultMessage(code);
    MutexLock lock(m_ErrorMutex);
    m_ErrorText.Assign(message);
}

String AssetBundleLoadOperation::GetErrorText() const
{
    // SetResult may be writing the text on another thread, so the copy is made under the same
    // mutex.
    MutexLock lock(m_ErrorMutex);
    return String(m_ErrorText.c_str(), m_ErrorText.length(), kMemString);
}

String AssetBundleLoadOperation::GetResultMessage(int32_t code) const
{
    const char* format = code >= 0 && code < kResultMessageCount ? kResultMessages[code] : kInternalErrorMessage;
    return FormatString(format, m_BundleName.c_str());
}

void AssetBundleLoadOperation::IntegrateMainThread()
{
    if (GetResultCode() == kAssetBundleLoadSucceeded)
    {
        if (IntegrateArchive())
            return;
    }
    else
        ReleaseArchive();
    // Read again because IntegrateArchive may have set a code since the test above.
    const int32_t code = GetResultCode();
    if (code != kAssetBundleLoadSucceeded && code != kAssetBundleLoadCancelled)
    {
        const String text = GetErrorText();
        MORIX_LOG_ERROR("%s", text.c_str());
    }
}

void AssetBundleLoadOperation::QueueAndRelease()
{
    // The queue receives the operation while this reference still keeps it alive. Release may
    // destroy the object, so nothing may touch it afterwards.
    GetPreloadQueue().AddOperation(this);
    Release();
}

void AssetBundleLoadOperation::FinishAndRelease()
{
    // Completion runs before the done state is set, so whoever sees that state also finds the
    // bundle ID or the result code in place.
    IntegrateMainThread();
    // Nothing queues a synchronous load, so it is done here.
    SetState(kStateDone);
    Release();
}

// Applies the same flag test as IntegrateArchive, so a directory that passes here yields at least
// one path to load there.
bool AssetBundleLoadOperation::HasSerializedFileNode(const ArchiveDirectory& nodes)
{
    for (const ArchiveNode& node : nodes)
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            return true;
    return false;
}
} // namespace morix
