#pragma once
// AssetBundleLoadOperation: the base of every operation that loads an asset bundle, whatever
// its source. A source opens the bundle's archive in place (OpenArchive, OpenArchiveAtPath)
// or converts it first, on a background job or the calling thread, then hands the operation
// to the loading queue (QueueAndRelease) or completes it at once (FinishAndRelease). The
// loading thread's step is empty; completion mounts the archive under "archive:/" and its
// mount directory, loads its serialized files into the object store, runs the compatibility
// checks unless the script switched them off, finds (or makes) the AssetBundle object, hands
// it the archive and registers it.
//
// Failures are result codes with fixed messages formatted with bundleName; the first code set
// wins, whichever thread sets it, and makes IsDone true at once. Codes other than 0 (none)
// and 1 (cancelled) are logged once, as an error, when the operation completes.
//
//     MyFileSourceOperation* operation = ...;          // two references: creator's, job's
//     if (operation->OpenArchiveAtPath(path, 0) == 0)  // on a background job
//         ...
//     operation->QueueAndRelease();                     // gives the job's reference back
//
// Threads: SetResult, Cancel, GetErrorText and IsDone on any thread; the opening and the CRC
// check on the thread that obtains the data; the integration on the main thread (or the
// thread that calls FinishAndRelease).

#include <atomic>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Assets/PreloadOperation.h"

namespace morix
{
class ArchiveReader;
class VfsEntry;

enum AssetBundleLoadResult : int32_t
{
    kAssetBundleLoadSucceeded = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadCrcMismatch = 2,
    kAssetBundleLoadCacheFailure = 3,
    kAssetBundleLoadNotABundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadIncompatible = 6,
    kAssetBundleLoadFilesAlreadyLoaded = 7,
    kAssetBundleLoadReadFailure = 8,
    kAssetBundleLoadDecompressionFailure = 9,
    kAssetBundleLoadInternalError = 10,
};

// OpenArchive's answers.
enum AssetBundleOpenResult : int32_t
{
    kAssetBundleOpenFailed = -1,
    kAssetBundleOpenedInPlace = 0,
    kAssetBundleOpenNeedsConversion = 1,
};

// The CRC check reads the uncompressed data in pieces of this size.
constexpr uint64_t kAssetBundleCrcPieceSize = 32768;

class AssetBundleLoadOperation : public PreloadOperation
{
public:
    // Holds two references: the creator's and the one QueueAndRelease or FinishAndRelease
    // gives back.
    explicit AssetBundleLoadOperation(MemoryLabel label);
    ~AssetBundleLoadOperation() override;

    bool IsDone() const override;
    void Perform() override {}
    void IntegrateMainThread() override;

    // 0 opened in place, 1 the archive must be converted first, -1 failed (the reader said
    // why; no result is set unless the CRC check failed).
    int32_t OpenArchive(const VfsEntry& source, uint64_t offset, bool releaseFileWhenIdle);
    int32_t OpenArchiveAtPath(const String& path, uint64_t offset);
    // True without an expected CRC; false (code 2) when the data's CRC-32 differs.
    bool CheckCrc();
    bool IntegrateArchive();
    bool CreateAssetBundle(const String& firstFilePath);

    // Null text: the code's own message. Nothing once a code is set.
    void SetResult(int32_t code, const char* text = nullptr);
    void Cancel() { SetResult(kAssetBundleLoadCancelled); }
    int32_t GetResultCode() const { return m_ResultCode.load(std::memory_order_seq_cst); }
    String GetErrorText() const;
    String GetResultMessage(int32_t code) const;
    void ReleaseArchive();

    void QueueAndRelease();
    void FinishAndRelease();

    static bool HasSerializedFileNode(const ArchiveDirectory& nodes);

    InstanceID GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_seq_cst); }
    uint32_t GetExpectedCrc() const { return m_ExpectedCrc; }
    void SetExpectedCrc(uint32_t crc) { m_ExpectedCrc = crc; }
    const String& GetBundleName() const { return m_BundleName; }
    void SetBundleName(const String& name) { m_BundleName.Assign(name); }
    bool GetCheckCompatibility() const { return m_CheckCompatibility.load(std::memory_order_acquire); }
    // The create request's DisableCompatibilityChecks clears it.
    void SetCheckCompatibility(bool check) { m_CheckCompatibility.store(check, std::memory_order_release); }
    ArchiveReader* GetArchive() const { return m_Archive; }
    // A conversion's output folder, whose "__data" file holds the archive.
    void SetArchiveFolder(const String& folder, bool cached);
    const String& GetArchiveFolder() const { return m_ArchiveFolder; }
    bool IsArchiveFolderCached() const { return m_ArchiveFolderIsCached; }

private:
    String m_ArchiveFolder;
    bool m_ArchiveFolderIsCached;
    ArchiveReader* m_Archive;
    std::atomic<InstanceID> m_AssetBundleInstanceID;
    uint32_t m_ExpectedCrc;
    std::atomic<int32_t> m_ResultCode;
    String m_ErrorText;
    mutable Mutex m_ErrorMutex;
    String m_BundleName;
    std::atomic<bool> m_CheckCompatibility;
};
} // namespace morix
