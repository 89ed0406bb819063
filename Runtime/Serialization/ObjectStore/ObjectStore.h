#pragma once
// ObjectStore: the one owner of every serialized asset file the player has opened, and of
// the mapping between instance IDs and the objects of those files. A handle dereference
// that misses the instance-ID map asks it for the object (LoadObject); the loading queue
// asks it to load whole files and lists of objects on the loading thread and integrates the
// results on the main thread.
//
// File table: every path seen (asked for, or named as an external of an opened file) gets
// the next global file index, matched without regard to ASCII case; indices are never
// reused. A file opens lazily on first use, with its "resG" and "res" companions read whole
// into resource images. Each open file has two FileIDMaps (global index <-> its local file
// IDs) filled from its externals when it opens, so stored references resolve to instance
// IDs through the InstanceIDRemapper.
//
// A load runs in three steps that may run on different threads: produce (the object is
// made through its class factory with its instance ID, not yet in the instance-ID map, and
// waits in the pending table), read (its bytes are read, AwakeOnLoadingThread runs) and
// integrate (registered in the instance-ID map and awoken with mode 3, on the main thread).
// Objects produced only so that a reference could be filled in are read afterwards in
// ascending (file index, path ID) order. The one exception: a script behaviour's script asset
// is read before the behaviour, whatever their order, since the behaviour's read needs the
// script's class.
//
// Threads: the store mutex (recursive) guards the file table, the remapper, the path and
// reference tables and every read; the pending mutex guards the pending table; the
// stream-set mutex guards the set of stream files. Lock order: store mutex, pending mutex,
// then the object-registry lock, on every path: no store operation is called with the
// registry lock held, and a caller that needs the store's mutex and the registry lock together
// takes them through ObjectStoreAndRegistryLock (PlayerObjectStore.h), which keeps the order.
// Operations that say "caller holds the store mutex" must be
// wrapped in Lock/Unlock when another thread may use the store. AwakeFromLoad always runs
// with no pending mutex held; integration belongs to the main thread.
//
// A file that cannot be had is reported once: a missing one that another file names among its
// externals by the store ("The serialized file ... is missing"; a file asked for by path is
// reported by whoever asked, as scene loading does), one that fails to open by the reader's own
// message, after which the store leaves it closed until the file on disk changes instead of
// reading it again at each access.
//
// File entries are addressed by index: any operation that can add paths (opening a file
// registers its externals) may move the table, so a FileEntry pointer is only good until
// the next such call.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Files/DateTime.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/ObjectStore/FileIDMap.h"
#include "Runtime/Serialization/ObjectStore/PendingTable.h"

namespace morix
{
class AwakeOrderQueue;
class ChunkedQueue;
class InstanceIDRemapper;
class TypeTree;

// The names of the two built-in resource files; they open with kAssetFileBuiltinOptions.
extern const char* const kDefaultResourcesPath;
extern const char* const kEditorResourcesPath;
// Skips the engine-version check and gives loaded objects hide flags 63.
constexpr TransferOptionFlags kAssetFileBuiltinOptions = kTransferOptionAssetFileObjectRead;
// The companion extensions, in image-slot order; "resS" is streamed and never read whole.
extern const char* const kResourceImageExtensions[AssetFile::kResourceImageCount];
constexpr uint64_t kObjectStoreCacheBlockSize = 7168;

struct FileEntry
{
    // One reference held by the store; null while the file is not open.
    AssetFile* file = nullptr;
    // Path IDs destroyed or detached while the file was open; never produced from it again.
    dynamic_array<int64_t>* destroyedObjects = nullptr;
    // The last AssetFile::Open result: 0 success, 1 version too new, 2 too large, -1 other.
    int32_t openResult = 0;
    // A file that failed to open has had its message; it is not opened again (nor its
    // message repeated) until its length or write time changes.
    bool openFailed = false;
    uint64_t failedLength = 0;
    DateTime failedWriteTime;
    // Another opened file names this one among its externals: its objects are reached through
    // references, and no caller that asked for it by path reports it missing.
    bool namedAsExternal = false;
    // Its file was missing and that was logged; cleared once the file opens.
    bool missingReported = false;

    bool IsDestroyed(int64_t pathID) const;
};

// What the loading queue passes to the batch loads.
struct LoadProgress
{
    using Callback = void (*)(Object* object, void* userData);
    struct Handler
    {
        Callback callback;
        void* userData;
    };

    LoadProgress() : handlers(kMemTempAlloc) {}

    // Written as the load goes (the loading operation's own progress, read by the main thread).
    std::atomic<float>* progressOut = nullptr;
    // The share of the whole operation that object loading represents.
    float scale = 1.0f;
    int32_t total = 0;
    float done = 0.0f;
    dynamic_array<Handler> handlers;

    // done = min(done + 1, total); progressOut = done * scale / total, or 1 when total is 0.
    void Step();
    void CallHandlers(Object* object) const;
};

// (user data, instance ID, class, object) -> a script object or null.
using ObjectStoreProduceHook = void* (*)(void* userData, InstanceID instanceID, const TypeRecord* type, Object* object);

// The scripting runtime binds a produced behaviour to its script class (the script's
// instance ID, the script object when it is already around, the produce hook's result).
// Installed by the scripting layer; without it behaviours only get their script ID.
struct ObjectStoreScriptBinding
{
    void (*bindBehaviourScript)(Object* behaviour, InstanceID scriptInstanceID, Object* script, void* hookResult) = nullptr;
    // Stores the script's instance ID as the behaviour's script reference; runs before the
    // produce hook, which may ask a behaviour for its script.
    void (*setBehaviourScriptInstanceID)(Object* behaviour, InstanceID scriptInstanceID) = nullptr;
    // The instance ID of a behaviour's script, and a script's full class name, for the
    // report of a behaviour whose layout changed.
    InstanceID (*getBehaviourScriptInstanceID)(const Object* behaviour) = nullptr;
    bool (*getScriptFullClassName)(const Object* script, String& name) = nullptr;
    // The current layout of a behaviour about to be read: the native fields and those of its
    // script class (the stored type of a behaviour is its script's). False, the tree left
    // as it is, while the behaviour's script has no class yet: the layout is not decided then.
    bool (*generateBehaviourTypeTree)(Object& behaviour, TypeTree& tree, TransferOptionFlags flags) = nullptr;
};
// Process-wide, so it outlives a store made again (see Foundation/Callbacks/UpCallSlot.h).
// The record must stay valid until it is replaced; null removes it.
void SetObjectStoreScriptBinding(const ObjectStoreScriptBinding* binding);
const ObjectStoreScriptBinding* GetObjectStoreScriptBinding();

class ObjectStore
{
public:
    explicit ObjectStore(MemoryLabel label);
    virtual ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // Path table of the concrete store; the caller holds the store mutex.
    virtual int32_t FindOrAddPath(const String& path, bool create) { return PathToFileIndex(path, create); }
    // The index of the path, matched without regard to ASCII case; with create a new path
    // gets the next index and a file slot. -1 when absent (or not created).
    virtual int32_t PathToFileIndex(const String& path, bool create) = 0;
    // The stored (lower-cased) path; empty for a bad index.
    virtual String FileIndexToPath(int32_t index) const = 0;
    virtual ExternalReference FileIndexToExternalReference(int32_t index) const = 0;
    // The path as first given, which is what opens on a file system that tells case apart.
    virtual String FileIndexToOpenPath(int32_t index) const = 0;

    // The store mutex, for callers that make a sequence of store calls atomic. Any thread.
    void Lock() { m_StoreMutex.Lock(); }
    void Unlock() { m_StoreMutex.Unlock(); }
    // The pending mutex, for the loading queue's time-sliced integration (main thread).
    void LockPending() { m_PendingMutex.Lock(); }
    bool TryLockPending() { return m_PendingMutex.TryLock(); }
    void UnlockPending() { m_PendingMutex.Unlock(); }

    // ---- File table. Caller holds the store mutex unless said otherwise.

    // The entry, its file opened first when it is not open; null for a bad index. Good
    // until the file table next grows.
    FileEntry* OpenFileAtIndex(int32_t index);
    FileEntry* OpenFile(const String& path);
    AssetFile* GetFile(int32_t index);
    AssetFile* GetFileForPath(const String& path);
    // The open file when it holds the path ID and the object was not destroyed.
    AssetFile* FileHoldingObject(int32_t index, int64_t pathID);
    // Opens a file whose bytes lie in another file (an archive entry) under a path name of
    // its own. Takes the store mutex.
    bool OpenStreamFile(const String& pathName, const String& dataPath, TransferOptionFlags options, uint32_t baseOffset,
                        int64_t endOffset);
    // Take the store mutex.
    bool IsFileOpen(const String& path);
    void UnloadFile(const String& path, bool forgetDestroyedObjects);
    void UnloadUnusedFiles();
    void UnloadAllFiles();
    // Under the stream-set mutex only.
    bool IsStreamFile(const String& path);
    // The message for a file that failed to open; empty when there is none.
    String GetLoadErrorMessage(const String& path);
    // The stored references waiting for their file to open before they are checked. Takes the
    // store mutex.
    size_t GetDeferredReferenceCheckCount();
    // A non-empty to path adds the pair when the from path is new; an empty one removes it.
    // From paths are compared with the stored (lower-cased) path. No mutex.
    void SetPathRemap(const String& fromPath, const String& toPath);
    // The label objects produced from the file are allocated under (the scene load gives its
    // scene file "SceneLoad"); the file is opened when needed. False when it cannot be.
    bool SetFileObjectLabel(const String& path, MemoryLabel label);
    // The to path of the pair whose from path equals the path, else the path resolved
    // through the virtual file system.
    String RemapPath(const String& path) const;

    int32_t GetFileCount() const { return static_cast<int32_t>(m_Files.size()); }
    // Null for a bad index. Good until the file table next grows.
    const FileEntry* GetFileEntry(int32_t index) const;
    // The per-file reference tables; null for a bad index.
    const FileIDMap* GetGlobalToLocal(int32_t index) const;
    const FileIDMap* GetLocalToGlobal(int32_t index) const;

    // ---- References and instance IDs. Under the store mutex unless said otherwise.

    // The ID of the file's object (the path added when new), assigned when it has none.
    InstanceID InstanceIDForFileObject(const String& path, int64_t pathID);
    bool InstanceIDToFileReference(InstanceID instanceID, FileObjectReference& reference);
    InstanceID FileReferenceToInstanceID(const FileObjectReference& reference);
    int64_t PathIDOfInstanceID(InstanceID instanceID);
    String PathOfInstanceID(InstanceID instanceID);
    // Caller holds the store mutex.
    InstanceID ExternalReferenceToInstanceID(const ExternalReference& reference, int64_t pathID);
    // Resolve against the active read file, or the given file; 0 for a null or unknown
    // reference. Caller holds the store mutex (the reader does).
    InstanceID LocalReferenceToInstanceID(const LocalReference& reference);
    InstanceID LocalReferenceToInstanceIDInFile(int32_t fileIndex, const LocalReference& reference);
    // A reference an object read from a file holds in a stored field (or null): resolved as
    // LocalReferenceToInstanceID does. While the store reads an object, one that names nothing
    // (a file index the file does not list, a path ID its file does not hold, an object of
    // another class than the field's) is reported after the read, once per field, naming the
    // object, the field, the file index and the path ID. Caller holds the store mutex.
    InstanceID ResolveStoredReference(const LocalReference& reference, const StoredReferenceField* field);
    // The file index and path ID a reference of the given file names; false for a null
    // reference or a file ID the file does not name. Caller holds the store mutex.
    bool LocalReferenceToFileReference(int32_t fileIndex, const LocalReference& reference, FileObjectReference& output) const;
    // Resolves against the active write file, adding an external to it for a file it does
    // not name yet; {0, 0} without one. Caller holds the store mutex.
    LocalReference InstanceIDToLocalReference(InstanceID instanceID);
    enum ActiveFile : int
    {
        kActiveReadFile = 0,
        kActiveWriteFile = 1,
    };
    // Caller holds the store mutex.
    void SetActiveFile(int which, int32_t index);
    void ClearActiveFile(int which) { SetActiveFile(which, -1); }
    int32_t GetActiveFile(int which) const { return which == kActiveWriteFile ? m_ActiveWriteFile : m_ActiveReadFile; }
    // Caller holds the store mutex.
    void SetHighestInstanceID(InstanceID value);
    // Removes every mapping of the file's objects; false when the path is unknown.
    bool ForgetFileInstanceIDs(const String& path);
    // Adds the IDs of the file's mapped objects that are in memory.
    void CollectLoadedInstanceIDsOfFile(const String& path, std::set<InstanceID>& output);
    void CollectLoadedInstanceIDsOfFile(int32_t fileIndex, std::set<InstanceID>& output);
    // Forgets the object's file reference, and as the mode says records it as destroyed in
    // its file. Any thread.
    void MakeObjectUnpersistent(InstanceID instanceID, UnpersistMode mode);
    void RecordDestroyedObject(InstanceID instanceID);
    // Caller holds the store mutex.
    InstanceIDRemapper& GetRemapper() { return *m_Remapper; }

    // ---- Queries over the objects of files (under the store mutex).

    bool IsObjectAvailable(InstanceID instanceID);
    const TypeRecord* ClassOfObjectInFile(const String& path, int64_t pathID);
    const TypeRecord* ClassOfInstanceID(InstanceID instanceID);
    // Caller holds the store mutex; also hands out the instance's reference.
    const TypeRecord* ClassOfInstanceIDUnlocked(InstanceID instanceID, FileObjectReference& reference);
    void ClassesOfInstanceIDs(const InstanceID* instanceIDs, size_t count, dynamic_array<const TypeRecord*>& output);
    void ClassesOfInstanceIDs(const InstanceID* instanceIDs, size_t count, dynamic_array<const TypeRecord*>& output,
                              dynamic_array<FileObjectReference>& references);
    // The producible objects of the file minus its destroyed ones, in file order.
    void ListObjectsOfFile(const String& path, dynamic_array<int64_t>& output);
    // IDs the store maps to a file object of the type (or derived) that is neither in the
    // instance-ID map nor pending and not recorded destroyed, ascending. Opens the files the
    // classes are read from.
    void CollectUnloadedInstanceIDsOfType(const TypeRecord* type, dynamic_array<InstanceID>& output);
    void ListObjectsAndClassesOfFile(const String& path, dynamic_array<int64_t>& pathIDs, dynamic_array<const TypeRecord*>& classes);
    void CollectInstanceIDsOfFile(const String& path, std::set<InstanceID>& output);
    void CollectInstanceIDsOfFile(const String& path, dynamic_array<InstanceID>& ascending);
    size_t CountInstanceIDsOfFile(const String& path);

    // ---- Loading single objects.

    // The slow path of the handle dereference: a read pending object is integrated at once,
    // else the object is read under the store mutex and everything pending is integrated
    // before it is returned. Refused with the recursion error while this thread reads.
    // Integration awakes objects: main thread, or a thread the main thread waits for.
    Object* LoadObject(InstanceID instanceID);
    // Under the store mutex: an object already in memory or requested pending as it is,
    // else a read.
    Object* FindOrLoadObject(InstanceID instanceID);
    // Take the store mutex (it is recursive; batch callers hold it already). A pending
    // object is read once: one whose read has finished is returned as it is.
    Object* ReadObjectByID(InstanceID instanceID, const FileObjectReference& reference);
    // Produces (when not pending) and reads the object from the file (looked up when null).
    // Returns the object, read and awaiting integration, or null.
    Object* ReadObjectFromFile(InstanceID instanceID, const FileObjectReference& reference, AssetFile* file, bool persistent);
    // The object in memory, else the pending object, else a newly produced one that is read
    // before it is integrated. Never reads. Any thread.
    Object* GetOrProduceObject(InstanceID instanceID);
    // Reads the object's stored state into it again and awakes it (main thread).
    bool ReloadObjectFromDisk(Object* object);
    void SetProduceHook(ObjectStoreProduceHook hook, void* userData);
    ObjectStoreProduceHook GetProduceHook() const { return m_ProduceHook; }

    // ---- Batches (loading thread, or the main thread for the global managers).

    void LoadObjects(const InstanceID* instanceIDs, size_t count, LoadProgress* progress, bool sort);
    // pathIDs null (count -1) loads the file's listed objects; outInstanceIDs may be null.
    // Range mode reads the objects as not persistent and gives them consecutive IDs outside
    // the remapper; a file whose path IDs do not fit a range (one below 0, or too large for
    // the IDs left) gets ordinary IDs whose mappings are dropped after the load, so the
    // result is the same. True when the file cannot be opened.
    bool LoadFileObjects(const String& path, const int64_t* pathIDs, InstanceID* outInstanceIDs, int64_t count, bool rangeMode,
                         LoadProgress* progress);
    // Reads every listed object of the file and integrates everything pending; true when
    // the file cannot be opened. Integration awakes objects: main thread.
    bool LoadWholeFile(const String& path);
    // Zeroes every ID that is pending or in the instance-ID map.
    void FilterOutKnownInstanceIDs(InstanceID* instanceIDs, size_t count);
    // Set by the loading queue when it stops; batch loops stop between objects. Any thread.
    void SetAbort(bool abort) { m_Abort.store(abort, std::memory_order_relaxed); }
    bool IsAborting() const { return m_Abort.load(std::memory_order_relaxed); }

    // ---- Pending table.

    // Produce under the pending mutex (taken here, recursively); the caller holds the store
    // mutex, which guards the file. An ID already pending keeps its entry (requested is set
    // when asked for); nothing is produced twice.
    PendingEntry* ProduceIntoPending(AssetFile* file, int32_t fileIndex, int64_t pathID, InstanceID instanceID, bool requested);
    Object* ProduceObjectForFile(AssetFile* file, int32_t fileIndex, int64_t pathID, InstanceID instanceID);
    // Under the pending mutex: any pending object / only those whose read has finished.
    Object* FindPendingObject(InstanceID instanceID);
    Object* FindReadPendingObject(InstanceID instanceID);
    // Main thread; the caller holds the pending mutex, released here on every path. Null
    // when the object is not pending or not read yet.
    Object* IntegrateLoadedObject(InstanceID instanceID);
    // Main thread: reads what remains and integrates everything pending. Takes the store
    // mutex; the pending mutex is never held across an awake.
    void IntegrateAllPending();
    // Reads every pending object that was produced but not requested, in (file, path ID)
    // order, round after round until none is left; takes the store mutex. One that cannot
    // be read any more (its mapping or file went away) stays pending as produced.
    void ReadRemainingProduced();
    // Registers and awakes every pending object through an awake-order queue (main thread).
    void AwakeAllPending();
    // Moves the listed pending objects into the queue (the entries leave the table).
    void MovePendingToAwakeQueue(const InstanceID* instanceIDs, size_t count, AwakeOrderQueue& queue);
    // Appends the instance IDs of all pending objects in awake order (bucket by bucket);
    // the entries stay pending. This is what the loading operation's integration queue is
    // fed with.
    void PushPendingInstanceIDs(dynamic_array<InstanceID>& integrationQueue);
    // The same into a loading operation's integration queue (items are instance IDs), on the
    // queue's producer thread.
    void PushPendingInstanceIDs(ChunkedQueue& integrationQueue);
    void PushPendingInstanceIDsOfBucket(const AwakeOrderQueue& queue, int bucket, dynamic_array<InstanceID>& integrationQueue);
    void DropAllPending(AwakeOrderQueue& output);
    bool HasUnrequestedPending();
    bool HasPendingObjects();
    size_t GetPendingCount();
    // The caller holds the pending mutex; it is released before the awake.
    void IntegratePendingEntry(PendingEntry& entry);
    void CompletePendingRead(InstanceID instanceID, const TypeTree* typeTree, bool usedTypeTree);
    // The caller holds the pending mutex; it is released on every path.
    void CheckPendingConsistency(InstanceID instanceID);

    MemoryLabel GetMemoryLabel() const { return m_Label; }

protected:
    // Appends the empty file slot and reference tables of a new path; returns its index.
    // Caller holds the store mutex.
    int32_t AddFileSlot();

private:
    // Room in the pending table for a bulk load of count objects (takes the pending mutex).
    void ReservePending(size_t count);
    struct PathRemap
    {
        String from;
        String to;
        static constexpr bool kTriviallyRelocatable = true;
    };
    struct ReadRecord
    {
        int32_t fileIndex;
        int64_t pathID;
        InstanceID instanceID;
    };
    // A stored field of the object being read whose references name nothing.
    struct UnresolvedField
    {
        String field;
        String first;
        int32_t count;
        static constexpr bool kTriviallyRelocatable = true;
    };
    // The object the store is reading, while its bytes are read, with its fields whose
    // references name nothing.
    struct ObjectRead
    {
        int32_t fileIndex;
        int64_t pathID;
        const TypeRecord* type;
        dynamic_array<UnresolvedField> unresolved;
        // Set once the checks an earlier read of the object left waiting are dropped.
        bool replacedEarlierChecks = false;
    };
    // A stored reference into a file that was not open when it was read, checked when that
    // file opens. The checks of an object read again (a scene loaded again) replace those of
    // its earlier read.
    struct DeferredReferenceCheck
    {
        int32_t targetFile;
        int32_t fileID;
        int64_t pathID;
        const TypeRecord* expectedType;
        int32_t referrerFile;
        int64_t referrerPathID;
        const TypeRecord* referrerType;
        String field;
        static constexpr bool kTriviallyRelocatable = true;
    };

    void RegisterExternals(int32_t index);
    void ReleaseEntryFile(int32_t index);
    void FreeDestroyedList(FileEntry& entry);
    String RealPathForIndex(int32_t index) const;
    bool IsFileOpenLocked(const String& path);
    // Sorts records ascending by file index, then path ID.
    static void SortRecords(dynamic_array<ReadRecord>& records);
    // Registers and awakes one object taken out of the pending table.
    static void AwakeIntegrated(Object* object);
    void BindScriptReference(Object* object, const TypeRecord* type, int32_t fileIndex, const LocalReference& scriptReference);
    // Reads the produced object's stored bytes from its file with the file as the active read
    // file, then reports the references it holds that name nothing. Caller holds the store mutex.
    void ReadObjectFromItsFile(AssetFile& file, const FileObjectReference& reference, bool persistent, Object& object,
                               const TypeTree*& storedTree, bool& readWithTypeTree);
    // Why a stored reference names nothing in the open file it leads to; empty when it names
    // an object the field can hold (or one destroyed since).
    String WhyTargetNamesNothing(int32_t targetFile, int32_t fileID, int64_t pathID, const TypeRecord* expectedType);
    // The same for a target file that is not open: empty unless the target is loaded and of
    // another class than the field holds; nothing to say (false) when it is not loaded.
    bool WhyLoadedTargetNamesNothing(InstanceID instanceID, int32_t targetFile, int32_t fileID, int64_t pathID,
                                     const TypeRecord* expectedType, String& why);
    void DeferReferenceCheck(ObjectRead& read, DeferredReferenceCheck&& check);
    void ReportUnresolvedReference(const TypeRecord* referrerType, int64_t referrerPathID, int32_t referrerFile, const String& field,
                                   const String& why, int32_t count);
    // The deferred checks of references into the file, once it opened (or failed to: its own
    // message then says why); caller holds the store mutex.
    void RunDeferredReferenceChecks(int32_t index, bool opened);
    // Reads the script asset of the file's script behaviour at the reference first, when it is
    // stored and not read yet. Caller holds the store mutex and no read is active.
    void ReadBehaviourScriptFirst(AssetFile& file, const FileObjectReference& reference, bool persistent);

    MemoryLabel m_Label;
    dynamic_array<FileEntry> m_Files;
    dynamic_array<FileIDMap> m_GlobalToLocal;
    dynamic_array<FileIDMap> m_LocalToGlobal;
    InstanceIDRemapper* m_Remapper = nullptr;
    dynamic_array<PathRemap> m_PathRemap;
    int32_t m_ActiveReadFile = -1;
    int32_t m_ActiveWriteFile = -1;
    ObjectRead* m_ObjectRead = nullptr;
    dynamic_array<DeferredReferenceCheck> m_DeferredReferenceChecks;
    std::set<String> m_StreamFiles;

    Mutex m_StoreMutex;
    Mutex m_PendingMutex;
    Mutex m_StreamSetMutex;

    PendingTable m_Pending;
    std::atomic<bool> m_Abort{false};
    ObjectStoreProduceHook m_ProduceHook = nullptr;
    void* m_ProduceHookUserData = nullptr;
};
} // namespace morix
