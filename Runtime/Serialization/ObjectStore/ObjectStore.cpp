/*
 * Loads objects from asset files and hands them over as live objects. A path becomes a file index,
 * the file opens on demand, and the remapper ties each instance ID to a file index and path ID.
 * Objects are produced into a pending table, read there, and later registered and awoken. The
 * store mutex guards files and mappings, the pending mutex guards the table; code that holds both
 * takes the store mutex first. Methods call each other with these mutexes held, so both must allow
 * the same thread to lock them again.
 */
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"

#include <algorithm>
#include <utility>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Containers/ChunkedQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/ResourceImage.h"

namespace morix
{
const char* const kDefaultResourcesPath = "library/morix default resources";
const char* const kEditorResourcesPath = "library/morix editor resources";
const char* const kResourceImageExtensions[AssetFile::kResourceImageCount] = {"resG", "res", "resS"};

namespace
{
// With constinit the slot is ready before any dynamic initializer runs, so a binding can be set
// during static initialization.
constinit UpCallSlot<const ObjectStoreScriptBinding*> s_ScriptBinding;
} // namespace

void SetObjectStoreScriptBinding(const ObjectStoreScriptBinding* binding) { s_ScriptBinding.Set(binding); }
const ObjectStoreScriptBinding* GetObjectStoreScriptBinding() { return s_ScriptBinding.Get(); }

// A missing list means that nothing was destroyed. The list is unsorted, so the search is linear.
bool FileEntry::IsDestroyed(int64_t pathID) const
{
    if (destroyedObjects == nullptr)
        return false;
    return std::find(destroyedObjects->begin(), destroyedObjects->end(), pathID) != destroyedObjects->end();
}

void LoadProgress::Step()
{
    // Clamping keeps extra steps from pushing the progress past its end. With total 4 and scale
    // 0.5, the second step publishes 2 * 0.5 / 4 = 0.25. A total of 0 publishes 1, which also
    // avoids dividing by zero.
    done = std::min(done + 1.0f, static_cast<float>(total));
    if (progressOut != nullptr)
        progressOut->store(total == 0 ? 1.0f : done * scale / static_cast<float>(total), std::memory_order_release);
}

void LoadProgress::CallHandlers(Object* object) const
{
    for (const Handler& handler : handlers)
        if (handler.callback != nullptr)
            handler.callback(object, handler.userData);
}

ObjectStore::ObjectStore(MemoryLabel label)
    : m_Label(label)
    , m_Files(label)
    , m_GlobalToLocal(label)
    , m_LocalToGlobal(label)
    , m_PathRemap(kMemSerialization)
    , m_DeferredReferenceChecks(label)
    , m_Pending(label)
{
    m_Remapper = MORIX_NEW(InstanceIDRemapper, kMemSerialization);
}

// Files and remapper go under the store mutex, which is released before the pending mutex is
// taken. Pending objects are deleted last, through the call that does not involve the store,
// because the remapper is already gone by then.
ObjectStore::~ObjectStore()
{
    {
        MutexLock lock(m_StoreMutex);
        for (size_t i = 0; i < m_Files.size(); ++i)
        {
            FreeDestroyedList(m_Files[i]);
            if (m_Files[i].file != nullptr)
                m_Files[i].file->Release();
            m_Files[i].file = nullptr;
        }
        MORIX_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
    }
    // Objects still in flight belong to nobody else: they never entered the instance-ID map.
    MutexLock pending(m_PendingMutex);
    m_Pending.ForEach([](PendingEntry& entry) {
        if (entry.object != nullptr)
            Object::DeleteWithoutStore(entry.object);
    });
    m_Pending.Clear();
}

// The three tables run in parallel: one index names a file's entry and both of its ID maps. Adding
// a slot can move the tables, so a FileEntry pointer or reference from before the call must be
// fetched again.
int32_t ObjectStore::AddFileSlot()
{
    const int32_t index = static_cast<int32_t>(m_Files.size());
    m_Files.push_back(FileEntry{});
    m_GlobalToLocal.push_back(FileIDMap(m_Label));
    m_LocalToGlobal.push_back(FileIDMap(m_Label));
    return index;
}

// The pointer holds until the next AddFileSlot. An index outside the table, such as -1, gives
// null.
const FileEntry* ObjectStore::GetFileEntry(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Files.size() ? &m_Files[index] : nullptr;
}

const FileIDMap* ObjectStore::GetGlobalToLocal(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_GlobalToLocal.size() ? &m_GlobalToLocal[index] : nullptr;
}

const FileIDMap* ObjectStore::GetLocalToGlobal(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_LocalToGlobal.size() ? &m_LocalToGlobal[index] : nullptr;
}

void ObjectStore::FreeDestroyedList(FileEntry& entry)
{
    if (entry.destroyedObjects != nullptr)
        MORIX_DELETE(entry.destroyedObjects, kMemSerialization);
    entry.destroyedObjects = nullptr;
}

// The index must be valid. The slot stays, so file indices held by the remapper keep their
// meaning. The ID maps follow the file's list of externals and are rebuilt by RegisterExternals at
// the next open. The destroyed list is left alone, so a reopened file still hides those objects.
void ObjectStore::ReleaseEntryFile(int32_t index)
{
    FileEntry& entry = m_Files[index];
    if (entry.file != nullptr)
        entry.file->Release();
    entry.file = nullptr;
    m_GlobalToLocal[index].Clear();
    m_LocalToGlobal[index].Clear();
}

// ---- Path remapping

void ObjectStore::SetPathRemap(const String& fromPath, const String& toPath)
{
    // The table is sorted by the from path, and the search position doubles as the insertion point
    // for a new pair.
    PathRemap* position = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), fromPath,
                                           [](const PathRemap& pair, const String& key) { return String::Less(pair.from, key); });
    const bool present = position != m_PathRemap.end() && position->from == fromPath;
    // An empty target removes the pair; removing one that does not exist does nothing.
    if (toPath.empty())
    {
        if (present)
            m_PathRemap.erase(position);
        return;
    }
    // The first target wins. To change it, the caller has to remove the pair with an empty path
    // and then set the new one.
    if (present)
        return;
    PathRemap pair{String(kMemSerialization), String(kMemSerialization)};
    pair.from.Assign(fromPath);
    pair.to.Assign(toPath);
    m_PathRemap.insert(position, pair);
}

// Opens the file if needed, so the label can be set before any of its objects are produced. False
// means that the file could not be opened.
bool ObjectStore::SetFileObjectLabel(const String& path, MemoryLabel label)
{
    MutexLock lock(m_StoreMutex);
    AssetFile* file = GetFileForPath(path);
    if (file == nullptr)
        return false;
    file->SetObjectLabel(label);
    return true;
}

// The path is looked up exactly as given; a path without a remap pair goes to the file system
// resolution.
String ObjectStore::RemapPath(const String& path) const
{
    const PathRemap* position = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path,
                                                 [](const PathRemap& pair, const String& key) { return String::Less(pair.from, key); });
    if (position != m_PathRemap.end() && position->from == path)
        return position->to;
    return ResolveFileSystemPath(path);
}

String ObjectStore::RealPathForIndex(int32_t index) const
{
    // Remap pairs name stored (lower-cased) paths; anything else opens under the case the
    // path was first given in, since the file system may tell case apart.
    const String stored = FileIndexToPath(index);
    const PathRemap* position = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), stored,
                                                 [](const PathRemap& pair, const String& key) { return String::Less(pair.from, key); });
    if (position != m_PathRemap.end() && position->from == stored)
        return position->to;
    return ResolveFileSystemPath(FileIndexToOpenPath(index));
}

// ---- Opening files

FileEntry* ObjectStore::OpenFileAtIndex(int32_t index)
{
    // Null means an index out of range and nothing else. In the other cases the entry comes back
    // whether or not the file opened, so callers have to test its file pointer.
    if (index < 0 || static_cast<size_t>(index) >= m_Files.size())
        return nullptr;
    if (m_Files[index].file != nullptr)
        return &m_Files[index];
    const String storedPath = FileIndexToPath(index);
    if (storedPath.empty())
        return &m_Files[index];
    const String realPath = RealPathForIndex(index);
    if (realPath.empty())
        return &m_Files[index];
    if (!FileExists(realPath))
    {
        // A missing file is an error only if another file names it as an external, and it is
        // logged once. Merely probing a path therefore stays silent, and repeated lookups do not
        // flood the log.
        if (m_Files[index].namedAsExternal && !m_Files[index].missingReported)
        {
            m_Files[index].missingReported = true;
            MORIX_LOG_ERROR("The serialized file \"%s\" is missing: the objects it holds cannot be loaded.", realPath.c_str());
        }
        RunDeferredReferenceChecks(index, false);
        return &m_Files[index];
    }
    const uint64_t length = GetFileLength(realPath);
    const DateTime writeTime = GetPathLastWriteTime(realPath);
    // A file that failed to open is not tried again while its length and write time stay the same.
    // Replacing it on disk changes one of them and allows a new attempt.
    if (m_Files[index].openFailed && m_Files[index].failedLength == length && m_Files[index].failedWriteTime == writeTime)
        return &m_Files[index];

    const TransferOptionFlags options =
        storedPath == kDefaultResourcesPath || storedPath == kEditorResourcesPath ? kAssetFileBuiltinOptions : kTransferOptionNone;
    AssetFile* file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
    ResourceImage* images[AssetFile::kResourceImageCount] = {};
    // Only the whole-file companions become images; "resS" data is streamed by its users.
    for (int slot = 0; slot < 2; ++slot)
    {
        const String imagePath = AppendPathExtension(realPath, String(kResourceImageExtensions[slot]));
        if (FileExists(imagePath))
            images[slot] = MORIX_NEW(ResourceImage, kMemFile, imagePath);
    }
    const int32_t result = file->Open(realPath, images, kObjectStoreCacheBlockSize, false, options, 0, AssetFile::kWholeFile);
    FileEntry& entry = m_Files[index];
    // The outcome is stored before the success test, because GetLoadErrorMessage reads openResult
    // later. The length and time are those taken before the open, which the retry test above
    // compares against.
    entry.openResult = result;
    entry.openFailed = result != AssetFile::kOpenSuccess;
    entry.failedLength = length;
    entry.failedWriteTime = writeTime;
    if (result != AssetFile::kOpenSuccess)
    {
        file->Release();
        RunDeferredReferenceChecks(index, false);
        return &entry;
    }
    // Clearing the flag lets the file be reported again if it is unloaded and then found missing.
    entry.missingReported = false;
    entry.file = file;
    // The file pointer has to be in the entry first, since RegisterExternals reads it from there.
    // The deferred checks come last, when both ID maps are filled.
    RegisterExternals(index);
    RunDeferredReferenceChecks(index, true);
    // The externals may have added paths and moved the table.
    return &m_Files[index];
}

void ObjectStore::RegisterExternals(int32_t index)
{
    // The file must be open and its maps are expected to be empty or to come from the same file,
    // because entries are added and overwritten but not removed here.
    AssetFile* file = m_Files[index].file;
    const size_t externalCount = file->GetExternalCount();
    for (size_t i = 0; i < externalCount; ++i)
    {
        const int32_t global = FindOrAddPath(file->GetExternal(i).pathName, true);
        if (global < 0)
            continue;
        if (global != index)
            m_Files[global].namedAsExternal = true;
        // Local IDs count from 1 in the file's own order because 0 stands for the file itself. If
        // the externals have global indices 7 and 9, then 7 maps to local 1 and 9 to local 2. A
        // skipped external still uses up its number, so the later ones stay aligned.
        const int32_t local = static_cast<int32_t>(i + 1);
        m_GlobalToLocal[index].Set(global, local);
        m_LocalToGlobal[index].Set(local, global);
    }
    // Set after the loop, so a file that lists itself as an external still maps back to local ID
    // 0.
    m_GlobalToLocal[index].Set(index, 0);
    m_LocalToGlobal[index].Set(0, index);
}

FileEntry* ObjectStore::OpenFile(const String& path)
{
    const int32_t index = PathToFileIndex(path, true);
    return index == -1 ? nullptr : OpenFileAtIndex(index);
}

// This can open the file and so register its externals; entry pointers taken before the call may
// be stale afterwards.
AssetFile* ObjectStore::GetFile(int32_t index)
{
    FileEntry* entry = OpenFileAtIndex(index);
    return entry != nullptr ? entry->file : nullptr;
}

AssetFile* ObjectStore::GetFileForPath(const String& path)
{
    FileEntry* entry = OpenFile(path);
    return entry != nullptr ? entry->file : nullptr;
}

// The lookup used for loading: null if the file does not open, does not hold the object, or has it
// on its destroyed list.
AssetFile* ObjectStore::FileHoldingObject(int32_t index, int64_t pathID)
{
    AssetFile* file = GetFile(index);
    if (file == nullptr || !file->HasObject(pathID))
        return nullptr;
    // The entry is fetched by index after GetFile, since opening may have moved the table.
    return m_Files[index].IsDestroyed(pathID) ? nullptr : file;
}

bool ObjectStore::OpenStreamFile(const String& pathName, const String& dataPath, TransferOptionFlags options, uint32_t baseOffset,
                                 int64_t endOffset)
{
    MutexLock lock(m_StoreMutex);
    // The store knows the file by pathName while the bytes come from dataPath, between baseOffset
    // and endOffset. References that name pathName therefore reach the stream's objects.
    const int32_t index = PathToFileIndex(pathName, true);
    if (index == -1)
        return false;
    if (m_Files[index].file != nullptr)
    {
        MORIX_LOG_ERROR("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!FileExists(dataPath))
        return false;
    AssetFile* file = MORIX_NEW(AssetFile, kMemSerialization, kMemSerialization);
    ResourceImage* images[AssetFile::kResourceImageCount] = {};
    const int32_t result = file->Open(dataPath, images, kObjectStoreCacheBlockSize, false, options, baseOffset, endOffset);
    m_Files[index].openResult = result;
    if (result != AssetFile::kOpenSuccess)
    {
        file->Release();
        return false;
    }
    // This mark makes UnloadUnusedFiles keep the file.
    file->SetOpenedFromStream(true);
    m_Files[index].file = file;
    RegisterExternals(index);
    // The set of stream paths has its own mutex, taken inside the store mutex. IsStreamFile needs
    // just the inner one, so it can answer while a long load holds the store.
    MutexLock streamLock(m_StreamSetMutex);
    String stored(kMemSerialization);
    stored.Assign(pathName);
    m_StreamFiles.insert(stored);
    return true;
}

// The caller holds the store mutex. This only tests the entry and does not open the file.
bool ObjectStore::IsFileOpenLocked(const String& path)
{
    const int32_t index = PathToFileIndex(path, false);
    return index != -1 && m_Files[index].file != nullptr;
}

bool ObjectStore::IsFileOpen(const String& path)
{
    MutexLock lock(m_StoreMutex);
    return IsFileOpenLocked(path);
}

bool ObjectStore::IsStreamFile(const String& path)
{
    MutexLock lock(m_StreamSetMutex);
    return m_StreamFiles.find(path) != m_StreamFiles.end();
}

void ObjectStore::UnloadFile(const String& path, bool forgetDestroyedObjects)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, false);
    if (index == -1 || m_Files[index].file == nullptr)
        return;
    // Without this flag the destroyed list outlives the file, and its objects stay hidden after a
    // reopen.
    if (forgetDestroyedObjects)
        FreeDestroyedList(m_Files[index]);
    ReleaseEntryFile(index);
    MutexLock streamLock(m_StreamSetMutex);
    m_StreamFiles.erase(path);
}

void ObjectStore::UnloadUnusedFiles()
{
    MutexLock lock(m_StoreMutex);
    int unloaded = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        FileEntry& entry = m_Files[i];
        if (entry.file == nullptr)
            continue;
        // A file with recorded destroyed objects stays open, along with stream files and those
        // marked to keep loaded. The test looks at the file alone and does not ask whether objects
        // from it are still in use.
        const bool hasDestroyed = entry.destroyedObjects != nullptr && !entry.destroyedObjects->empty();
        if (entry.file->IsOpenedFromStream() || entry.file->GetKeepLoaded() || hasDestroyed)
        {
            ++kept;
            continue;
        }
        // Just an empty list can be left at this point, so freeing it forgets no destroyed object.
        FreeDestroyedList(entry);
        ReleaseEntryFile(static_cast<int32_t>(i));
        ++unloaded;
    }
    LogPrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}

void ObjectStore::UnloadAllFiles()
{
    MutexLock lock(m_StoreMutex);
    // Unlike UnloadUnusedFiles this makes no exceptions. Destroyed lists stay in their entries.
    for (size_t i = 0; i < m_Files.size(); ++i)
        if (m_Files[i].file != nullptr)
            ReleaseEntryFile(static_cast<int32_t>(i));
}

// Reports what the last open attempt recorded and does not open the file itself. A result that is
// neither too new nor invalid gives an empty string.
String ObjectStore::GetLoadErrorMessage(const String& path)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, true);
    const int32_t result = index == -1 ? -1 : m_Files[index].openResult;
    if (index != -1 && result == AssetFile::kOpenVersionTooNew)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this version of Morix supports.",
                            path.c_str());
    if (result == AssetFile::kOpenInvalid)
        return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
    return String();
}

// ---- References and instance IDs

InstanceID ObjectStore::InstanceIDForFileObject(const String& path, int64_t pathID)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, true);
    if (index == -1)
        return 0;
    // The remapper is asked without opening the file, so an ID does not prove that the object
    // exists; IsObjectAvailable checks that.
    return m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathID});
}

bool ObjectStore::InstanceIDToFileReference(InstanceID instanceID, FileObjectReference& reference)
{
    MutexLock lock(m_StoreMutex);
    return m_Remapper->InstanceIDToFileReference(instanceID, reference);
}

InstanceID ObjectStore::FileReferenceToInstanceID(const FileObjectReference& reference)
{
    MutexLock lock(m_StoreMutex);
    return m_Remapper->FileReferenceToInstanceID(reference);
}

// The answer 0 means that the instance ID maps to no file object.
int64_t ObjectStore::PathIDOfInstanceID(InstanceID instanceID)
{
    MutexLock lock(m_StoreMutex);
    FileObjectReference reference;
    return m_Remapper->InstanceIDToFileReference(instanceID, reference) ? reference.pathID : 0;
}

String ObjectStore::PathOfInstanceID(InstanceID instanceID)
{
    MutexLock lock(m_StoreMutex);
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return String();
    return FileIndexToPath(reference.serializedFileIndex);
}

// Takes no lock itself, so the caller must already hold the store mutex. The external's path may
// be added as a new file slot, which can move the file table.
InstanceID ObjectStore::ExternalReferenceToInstanceID(const ExternalReference& reference, int64_t pathID)
{
    const int32_t index = FindOrAddPath(reference.pathName, true);
    if (index == -1)
        return 0;
    return m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathID});
}

bool ObjectStore::LocalReferenceToFileReference(int32_t fileIndex, const LocalReference& reference, FileObjectReference& output) const
{
    // Path ID 0 is the null reference, whatever the file ID says.
    if (reference.m_PathID == 0)
        return false;
    int32_t global = fileIndex;
    // Local file ID 0 means the file that holds the reference. Otherwise the file's map decides:
    // if local ID 2 of file 5 stands for global index 9, then {2, 30} becomes {9, 30}.
    if (reference.m_FileID != 0)
    {
        if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_LocalToGlobal.size())
            return false;
        if (!m_LocalToGlobal[fileIndex].Find(reference.m_FileID, global))
            return false;
    }
    // Catches a file-local reference resolved without a current file, where fileIndex is -1.
    if (global < 0)
        return false;
    output = FileObjectReference{global, reference.m_PathID};
    return true;
}

InstanceID ObjectStore::LocalReferenceToInstanceIDInFile(int32_t fileIndex, const LocalReference& reference)
{
    FileObjectReference global;
    if (!LocalReferenceToFileReference(fileIndex, reference, global))
        return 0;
    return m_Remapper->FileReferenceToInstanceID(global);
}

// Works relative to the file being read. With no read active the index is -1, and the answer is 0.
InstanceID ObjectStore::LocalReferenceToInstanceID(const LocalReference& reference)
{
    return LocalReferenceToInstanceIDInFile(m_ActiveReadFile, reference);
}

void ObjectStore::ReadObjectFromItsFile(AssetFile& file, const FileObjectReference& reference, bool persistent, Object& object,
                                        const TypeTree*& storedTree, bool& readWithTypeTree)
{
    // The record lives on this stack frame for one read and gathers the fields whose references
    // could not be resolved. m_ObjectRead points to it during the transfer.
    ObjectRead read{reference.serializedFileIndex, reference.pathID, object.GetTypeRecord(), dynamic_array<UnresolvedField>(kMemTempAlloc),
                    false};
    ObjectRead* outer = m_ObjectRead;
    m_ObjectRead = &read;
    // References inside the object are resolved against this file. It also marks a read in
    // progress, which LoadObject refuses to nest. A behaviour's script is read before its owner
    // gets here, so resetting to -1 afterwards loses no outer value.
    m_ActiveReadFile = reference.serializedFileIndex;
    file.ReadObject(reference.pathID, AssetFile::kReadWithLockedLookup, persistent, &storedTree, &readWithTypeTree, object);
    m_ActiveReadFile = -1;
    m_ObjectRead = outer;
    // Reporting waits until the read state is restored, so it runs outside the transfer.
    for (const UnresolvedField& noted : read.unresolved)
        ReportUnresolvedReference(read.type, read.pathID, read.fileIndex, noted.field, noted.first, noted.count);
}

// Runs while a file is being written: the result is relative to the active write file. An instance
// ID without a mapping, or no active write file, gives {0, 0}.
LocalReference ObjectStore::InstanceIDToLocalReference(InstanceID instanceID)
{
    FileObjectReference reference;
    if (instanceID == 0 || !m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return LocalReference{};
    const int32_t writeFile = m_ActiveWriteFile;
    if (writeFile < 0 || static_cast<size_t>(writeFile) >= m_Files.size())
        return LocalReference{};
    int32_t local = 0;
    if (!m_GlobalToLocal[writeFile].Find(reference.serializedFileIndex, local))
    {
        AssetFile* file = m_Files[writeFile].file;
        if (file == nullptr)
            return LocalReference{};
        // The target's file is not yet named by the file being written, so it is appended as an
        // external. Its local ID is the count after the append: with 2 externals present the new
        // one gets 3. Both maps are updated together so that they stay inverse to each other.
        file->AddExternal(FileIndexToExternalReference(reference.serializedFileIndex));
        local = static_cast<int32_t>(file->GetExternalCount());
        m_GlobalToLocal[writeFile].Set(reference.serializedFileIndex, local);
        m_LocalToGlobal[writeFile].Set(local, reference.serializedFileIndex);
    }
    return LocalReference{local, reference.pathID};
}

void ObjectStore::SetActiveFile(int which, int32_t index)
{
    // Any value other than kActiveWriteFile selects the read file.
    if (which == kActiveWriteFile)
        m_ActiveWriteFile = index;
    else
        m_ActiveReadFile = index;
}

void ObjectStore::SetHighestInstanceID(InstanceID value) { m_Remapper->SetHighestInstanceID(value); }

bool ObjectStore::ForgetFileInstanceIDs(const String& path)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, false);
    if (index == -1)
        return false;
    // RemoveFile needs somewhere to put the removed IDs; this caller has no use for them.
    dynamic_array<InstanceID> removed(kMemTempAlloc);
    m_Remapper->RemoveFile(index, removed);
    return true;
}

void ObjectStore::CollectLoadedInstanceIDsOfFile(const String& path, std::set<InstanceID>& output)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, false);
    if (index != -1)
        m_Remapper->CollectLoadedInstanceIDs(index, output);
}

void ObjectStore::CollectLoadedInstanceIDsOfFile(int32_t fileIndex, std::set<InstanceID>& output)
{
    MutexLock lock(m_StoreMutex);
    if (fileIndex >= 0 && static_cast<size_t>(fileIndex) < m_Files.size())
        m_Remapper->CollectLoadedInstanceIDs(fileIndex, output);
}

// Cuts the tie between an instance ID and its file. An object that is loaded but not persistent is
// left alone; if none is loaded, the mapping still goes.
void ObjectStore::MakeObjectUnpersistent(InstanceID instanceID, UnpersistMode mode)
{
    Object* object = FindInInstanceIDMap(instanceID, false);
    if (object != nullptr && !object->IsPersistent())
        return;
    MutexLock lock(m_StoreMutex);
    // This must come before the mapping is removed, because RecordDestroyedObject uses the mapping
    // to find the file and path ID.
    if (mode == kUnpersistRecordDestroyed)
        RecordDestroyedObject(instanceID);
    m_Remapper->RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetPersistent(false);
}

void ObjectStore::RecordDestroyedObject(InstanceID instanceID)
{
    MutexLock lock(m_StoreMutex);
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return;
    // The file is opened if necessary; if that fails, nothing is recorded. The list belongs to the
    // entry and not to the file, so it survives an unload.
    FileEntry* entry = OpenFileAtIndex(reference.serializedFileIndex);
    if (entry == nullptr || entry->file == nullptr)
        return;
    if (entry->destroyedObjects == nullptr)
        entry->destroyedObjects = MORIX_NEW(dynamic_array<int64_t>, kMemSerialization, kMemSerialization);
    entry->destroyedObjects->push_back(reference.pathID);
}

// ---- Queries over the objects of files

bool ObjectStore::IsObjectAvailable(InstanceID instanceID)
{
    MutexLock lock(m_StoreMutex);
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return false;
    // The object must be in its file, not on the destroyed list, and of a known class that is not
    // abstract. The file may be opened to find this out, but the object is not loaded.
    AssetFile* file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
    if (file == nullptr)
        return false;
    const TypeRecord* type = file->GetTypeRecord(reference.pathID);
    return type != nullptr && type->isAbstract == 0;
}

// Answers from the file's contents alone, without asking the destroyed list.
const TypeRecord* ObjectStore::ClassOfObjectInFile(const String& path, int64_t pathID)
{
    MutexLock lock(m_StoreMutex);
    AssetFile* file = GetFileForPath(path);
    return file != nullptr ? file->GetTypeRecord(pathID) : nullptr;
}

const TypeRecord* ObjectStore::ClassOfInstanceIDUnlocked(InstanceID instanceID, FileObjectReference& reference)
{
    // Clearing the reference first gives callers that reuse one variable a blank value for an
    // unmapped ID. If the ID is mapped but the file does not open, the reference is filled and the
    // class is null.
    reference = FileObjectReference{};
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return nullptr;
    AssetFile* file = GetFile(reference.serializedFileIndex);
    return file != nullptr ? file->GetTypeRecord(reference.pathID) : nullptr;
}

void ObjectStore::CollectUnloadedInstanceIDsOfType(const TypeRecord* type, dynamic_array<InstanceID>& output)
{
    if (type == nullptr)
        return;
    MutexLock lock(m_StoreMutex);
    dynamic_array<InstanceID> candidates(kMemTempAlloc);
    {
        // The pending mutex is held across the whole scan, so an object on its way from the
        // pending table to the instance-ID map under that mutex is not missed by both lookups.
        MutexLock pending(m_PendingMutex);
        m_Remapper->ForEachMapping([&](InstanceID instanceID, const FileObjectReference&) {
            if (m_Pending.Find(instanceID) == nullptr && FindInInstanceIDMap(instanceID, false) == nullptr)
                candidates.push_back(instanceID);
        });
    }
    // Classes come from the files, which may have to open: outside the pending lock.
    for (InstanceID instanceID : candidates)
    {
        // The first pass kept just the IDs, so the location is looked up again here.
        FileObjectReference reference;
        if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
            continue;
        AssetFile* file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
        const TypeRecord* objectType = file != nullptr ? file->GetTypeRecord(reference.pathID) : nullptr;
        if (objectType != nullptr && objectType->IsDerivedFrom(type))
            output.push_back(instanceID);
    }
}

const TypeRecord* ObjectStore::ClassOfInstanceID(InstanceID instanceID)
{
    MutexLock lock(m_StoreMutex);
    FileObjectReference reference;
    return ClassOfInstanceIDUnlocked(instanceID, reference);
}

void ObjectStore::ClassesOfInstanceIDs(const InstanceID* instanceIDs, size_t count, dynamic_array<const TypeRecord*>& output)
{
    MutexLock lock(m_StoreMutex);
    FileObjectReference reference;
    for (size_t i = 0; i < count; ++i)
        output.push_back(ClassOfInstanceIDUnlocked(instanceIDs[i], reference));
}

// Both outputs grow by one element per input in the same order, so they stay parallel. An unknown
// ID adds a null class and a blank reference.
void ObjectStore::ClassesOfInstanceIDs(const InstanceID* instanceIDs, size_t count, dynamic_array<const TypeRecord*>& output,
                                       dynamic_array<FileObjectReference>& references)
{
    MutexLock lock(m_StoreMutex);
    for (size_t i = 0; i < count; ++i)
    {
        FileObjectReference reference;
        output.push_back(ClassOfInstanceIDUnlocked(instanceIDs[i], reference));
        references.push_back(reference);
    }
}

void ObjectStore::ListObjectsOfFile(const String& path, dynamic_array<int64_t>& output)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, true);
    // An index of -1 is caught by the range check in OpenFileAtIndex, so no separate test is
    // needed.
    AssetFile* file = GetFile(index);
    if (file == nullptr)
        return;
    const size_t first = output.size();
    file->ListProducibleObjects(output);
    const FileEntry& entry = m_Files[index];
    if (entry.destroyedObjects == nullptr || entry.destroyedObjects->empty())
        return;
    // Keep the file order while dropping the destroyed ones.
    size_t kept = first;
    // Compacts just the part appended by this call. If output held 2 IDs and 5, 6, 7 were added
    // with 6 destroyed, 7 moves to position 3 and the last element is erased.
    for (size_t i = first; i < output.size(); ++i)
        if (!entry.IsDestroyed(output[i]))
            output[kept++] = output[i];
    output.erase(output.begin() + kept, output.end());
}

void ObjectStore::ListObjectsAndClassesOfFile(const String& path, dynamic_array<int64_t>& pathIDs,
                                              dynamic_array<const TypeRecord*>& classes)
{
    MutexLock lock(m_StoreMutex);
    // The listing goes to a separate array because ListObjectsOfFile appends: IDs already in
    // pathIDs must not get a second class entry.
    dynamic_array<int64_t> listed(kMemTempAlloc);
    ListObjectsOfFile(path, listed);
    AssetFile* file = GetFileForPath(path);
    if (file == nullptr)
        return;
    pathIDs.reserve(pathIDs.size() + listed.size());
    classes.reserve(classes.size() + listed.size());
    for (int64_t pathID : listed)
    {
        pathIDs.push_back(pathID);
        classes.push_back(file->GetTypeRecordOfExistingObject(pathID));
    }
}

void ObjectStore::CollectInstanceIDsOfFile(const String& path, std::set<InstanceID>& output)
{
    MutexLock lock(m_StoreMutex);
    dynamic_array<int64_t> listed(kMemTempAlloc);
    ListObjectsOfFile(path, listed);
    const int32_t index = PathToFileIndex(path, false);
    if (index == -1)
        return;
    for (int64_t pathID : listed)
    {
        // Listed objects get an instance ID here even if they were never loaded, so the call can
        // add mappings.
        const InstanceID instanceID = m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathID});
        if (instanceID != 0)
            output.insert(instanceID);
    }
    // Adds the loaded IDs of this file that the listing did not give, for example those of objects
    // dropped as destroyed whose mapping remains.
    m_Remapper->CollectLoadedInstanceIDs(index, output);
}

// The set sorts the IDs and removes duplicates. They are appended, so just the new part is in
// ascending order.
void ObjectStore::CollectInstanceIDsOfFile(const String& path, dynamic_array<InstanceID>& ascending)
{
    std::set<InstanceID> collected;
    CollectInstanceIDsOfFile(path, collected);
    ascending.reserve(ascending.size() + collected.size());
    for (InstanceID instanceID : collected)
        ascending.push_back(instanceID);
}

// Counting goes through the full collection, so it can open the file and assign instance IDs as
// that does.
size_t ObjectStore::CountInstanceIDsOfFile(const String& path)
{
    std::set<InstanceID> collected;
    CollectInstanceIDsOfFile(path, collected);
    return collected.size();
}

// The object store's loading steps: producing objects into the pending table and reading
// them from their files, for single objects and for the batches of the loading thread.
namespace
{
constexpr int32_t kStoreMonoBehaviourClassID = 114;
constexpr int32_t kMonoScriptClassID = 115;
constexpr size_t kInitialReadRecords = 100;
} // namespace

void ObjectStore::SortRecords(dynamic_array<ReadRecord>& records)
{
    // Groups the records by file, then by path ID, so a batch finishes one file before it turns to
    // the next. Records without a file carry index -1 and come first.
    std::sort(records.begin(), records.end(), [](const ReadRecord& a, const ReadRecord& b) {
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.pathID < b.pathID;
    });
}

Object* ObjectStore::LoadObject(InstanceID instanceID)
{
    // The fast path needs just the pending mutex, so an object that was already read can be taken
    // while another thread holds the store mutex for a long load.
    m_PendingMutex.Lock();
    PendingEntry* entry = m_Pending.Find(instanceID);
    if (entry != nullptr && entry->read)
    {
        Object* object = entry->object;
        m_Pending.Erase(instanceID);
        // Registering before the unlock leaves no moment in which another thread finds the object
        // in neither table. The awake comes after the unlock, so code run by it does not hold the
        // pending mutex.
        Object::RegisterInstanceID(object);
        m_PendingMutex.Unlock();
        AwakeObjectWithoutScriptContext(object, kAwakeModeLoadedFromFile);
        return object;
    }
    m_PendingMutex.Unlock();

    MutexLock lock(m_StoreMutex);
    // Another thread's read holds the store mutex until it ends, so an active read file
    // seen here belongs to this thread: a dereference from inside a transfer.
    if (m_ActiveReadFile != -1)
    {
        MORIX_LOG_ERROR(
            "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may "
            "not load objects either. See stacktrace.)");
        return nullptr;
    }
    // The read may have produced further objects through references. Integrating them all means
    // the returned object is registered and awoken together with what it refers to.
    Object* object = FindOrLoadObject(instanceID);
    if (object != nullptr)
        IntegrateAllPending();
    return object;
}

Object* ObjectStore::FindOrLoadObject(InstanceID instanceID)
{
    MutexLock lock(m_StoreMutex);
    {
        MutexLock pending(m_PendingMutex);
        // An entry marked requested is returned as it is, read or not. One that was merely
        // produced for a reference falls through and is read now.
        if (PendingEntry* entry = m_Pending.Find(instanceID); entry != nullptr && entry->requested)
            return entry->object;
        // An object already integrated is never produced a second time.
        if (Object* loaded = FindInInstanceIDMap(instanceID, true); loaded != nullptr)
            return loaded;
    }
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return nullptr;
    return ReadObjectByID(instanceID, reference);
}

// Passing no file makes ReadObjectFromFile look it up, including the check of the destroyed list.
Object* ObjectStore::ReadObjectByID(InstanceID instanceID, const FileObjectReference& reference)
{
    return ReadObjectFromFile(instanceID, reference, nullptr, true);
}

// Takes one object through the whole path: find the file, read a behaviour's script, produce the
// object into the pending table, read its fields, then mark the entry as read. The object returned
// is neither registered nor awoken. A caller that passes the file itself skips the check for
// destroyed objects.
Object* ObjectStore::ReadObjectFromFile(InstanceID instanceID, const FileObjectReference& reference, AssetFile* file, bool persistent)
{
    MutexLock lock(m_StoreMutex);
    if (instanceID == 0)
        return nullptr;
    if (file == nullptr)
        file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
    if (file == nullptr)
        return nullptr;

    {
        MutexLock pending(m_PendingMutex);
        PendingEntry* entry = m_Pending.Find(instanceID);
        if (entry != nullptr && entry->read)
        {
            // Marking it requested takes the entry out of later ReadRemainingProduced rounds.
            entry->requested = true;
            return entry->object;
        }
    }
    ReadBehaviourScriptFirst(*file, reference, persistent);

    Object* object = nullptr;
    {
        // The table is consulted again because the pending mutex was free during the script's
        // read. An entry already produced for a reference is reused, so pointers handed out
        // earlier stay valid.
        MutexLock pending(m_PendingMutex);
        PendingEntry* entry = ProduceIntoPending(file, reference.serializedFileIndex, reference.pathID, instanceID, true);
        if (entry == nullptr)
            return nullptr;
        // A pending object is read once.
        if (entry->read)
            return entry->object;
        object = entry->object;
    }

    const TypeTree* storedTree = nullptr;
    bool readWithTypeTree = false;
    // The read runs under the store mutex but without this function holding the pending mutex.
    // Other threads can still query the table, and references in the object can add entries to it.
    ReadObjectFromItsFile(*file, reference, persistent, *object, storedTree, readWithTypeTree);
    // The entry is found again by ID, since insertions during the read may have moved the table.
    CompletePendingRead(instanceID, storedTree, readWithTypeTree);
    return object;
}

void ObjectStore::ReadBehaviourScriptFirst(AssetFile& file, const FileObjectReference& reference, bool persistent)
{
    // A script behaviour binds to its script's class before its read: the class decides the
    // layout it reads in and holds the fields it reads into. The script resolves its class
    // when it is read, and a file may hold a behaviour before its script, so a script not
    // read yet is read first. Only a stored script is read this way, so this never recurses.
    const TypeRecord* type = nullptr;
    LocalReference scriptReference;
    MemoryLabel label = kMemBaseObject;
    // GetObjectInfo fills all three values, though the label is not used here. Without a stored
    // script reference there is nothing to prepare.
    if (!file.GetObjectInfo(reference.pathID, type, scriptReference, label) || scriptReference.m_PathID == 0)
        return;
    const TypeRecord* behaviourType = FindTypeByClassID(kStoreMonoBehaviourClassID);
    const TypeRecord* scriptType = FindTypeByClassID(kMonoScriptClassID);
    if (type == nullptr || behaviourType == nullptr || scriptType == nullptr || !type->IsDerivedFrom(behaviourType))
        return;
    FileObjectReference scriptLocation;
    if (!LocalReferenceToFileReference(reference.serializedFileIndex, scriptReference, scriptLocation))
        return;
    const InstanceID scriptID = m_Remapper->FileReferenceToInstanceID(scriptLocation);
    if (scriptID == 0)
        return;
    {
        MutexLock pending(m_PendingMutex);
        // A script that is pending and read, or already in the instance-ID map, is ready. One that
        // is pending but unread still needs its read, so the function goes on.
        if (const PendingEntry* entry = m_Pending.Find(scriptID))
        {
            if (entry->read)
                return;
        }
        else if (FindInInstanceIDMap(scriptID, true) != nullptr)
            return;
    }
    AssetFile* scriptFile = FileHoldingObject(scriptLocation.serializedFileIndex, scriptLocation.pathID);
    // The class stored in the file is checked, so a reference that leads to some other kind of
    // object is not read as a script.
    const TypeRecord* storedType = scriptFile != nullptr ? scriptFile->GetTypeRecord(scriptLocation.pathID) : nullptr;
    if (storedType == nullptr || !storedType->IsDerivedFrom(scriptType))
        return;
    // A script of the same file is read as the file's objects are; one of another file as a
    // reference's target is.
    const bool scriptPersistent = scriptLocation.serializedFileIndex == reference.serializedFileIndex ? persistent : true;
    ReadObjectFromFile(scriptID, scriptLocation, scriptFile, scriptPersistent);
}

void ObjectStore::CompletePendingRead(InstanceID instanceID, const TypeTree* typeTree, bool usedTypeTree)
{
    MutexLock pending(m_PendingMutex);
    PendingEntry* entry = m_Pending.Find(instanceID);
    if (entry == nullptr)
        return;
    // The loading-thread awake runs under the pending mutex, before read is set. A thread that
    // sees the read flag therefore finds an object whose fields and loading-thread step are
    // complete.
    if (entry->object != nullptr)
        entry->object->AwakeOnLoadingThread();
    entry->typeTree = typeTree;
    entry->readWithTypeTree = usedTypeTree;
    entry->read = true;
}

// Returns the existing entry or creates the object and adds an unread one. The requested flag is
// raised but not lowered here. The returned pointer is meant for use under the pending mutex, so
// callers take that mutex before they call.
PendingEntry* ObjectStore::ProduceIntoPending(AssetFile* file, int32_t fileIndex, int64_t pathID, InstanceID instanceID, bool requested)
{
    MutexLock pending(m_PendingMutex);
    if (PendingEntry* entry = m_Pending.Find(instanceID))
    {
        if (requested)
            entry->requested = true;
        return entry;
    }
    Object* object = ProduceObjectForFile(file, fileIndex, pathID, instanceID);
    if (object == nullptr)
        return nullptr;
    PendingEntry fresh;
    fresh.instanceID = instanceID;
    fresh.object = object;
    fresh.requested = requested;
    PendingEntry* inserted = m_Pending.Insert(fresh);
    // If the table takes no entry, the object is known nowhere else and must be deleted here.
    if (inserted == nullptr)
        Object::DeleteWithoutStore(object);
    return inserted;
}

Object* ObjectStore::ProduceObjectForFile(AssetFile* file, int32_t fileIndex, int64_t pathID, InstanceID instanceID)
{
    // ID 0 would make the object a run-time one, registered at once.
    if (file == nullptr || instanceID == 0)
        return nullptr;
    const TypeRecord* type = nullptr;
    LocalReference scriptReference;
    MemoryLabel label = kMemBaseObject;
    if (!file->GetObjectInfo(pathID, type, scriptReference, label))
        return nullptr;
    // Deferred insertion keeps the new object out of the instance-ID map, so ordinary lookups do
    // not find it before its fields are read. Integration registers it later.
    Object* object = ProduceObject(Object::GetStaticTypeRecord(), type, instanceID, label, CreationMode::kDeferInsert);
    if (object == nullptr)
    {
        if (type != nullptr)
            MORIX_LOG_ERROR("Could not produce class with ID %d.", type->classID);
        else
            MORIX_LOG_ERROR("Could not produce class with NULL type.");
        return nullptr;
    }
    // An object with a stored script reference goes through the script binding, which calls the
    // produce hook itself. Others get the hook directly, so the hook runs at most once for an
    // object.
    if (scriptReference.m_PathID != 0)
        BindScriptReference(object, type, fileIndex, scriptReference);
    else if (m_ProduceHook != nullptr)
    {
        if (void* scriptObject = m_ProduceHook(m_ProduceHookUserData, instanceID, type, object))
            object->SetCachedScriptObject(scriptObject);
    }
    return object;
}

void ObjectStore::BindScriptReference(Object* object, const TypeRecord* type, int32_t fileIndex, const LocalReference& scriptReference)
{
    const TypeRecord* behaviourType = FindTypeByClassID(kStoreMonoBehaviourClassID);
    if (behaviourType == nullptr || type == nullptr || !type->IsDerivedFrom(behaviourType))
        return;
    // The script may still be pending, so that table is searched first and the instance-ID map
    // second. If neither has it, script stays null and the binding is called with the ID alone to
    // go by.
    const InstanceID scriptID = LocalReferenceToInstanceIDInFile(fileIndex, scriptReference);
    Object* script = FindPendingObject(scriptID);
    const TypeRecord* scriptType = FindTypeByClassID(kMonoScriptClassID);
    if (script == nullptr || scriptType == nullptr || !script->IsDerivedFrom(scriptType))
    {
        script = FindInInstanceIDMap(scriptID, true);
    }
    const ObjectStoreScriptBinding* binding = GetObjectStoreScriptBinding();
    if (binding != nullptr && binding->setBehaviourScriptInstanceID != nullptr)
        binding->setBehaviourScriptInstanceID(object, scriptID);
    // The script ID is stored on the object before the hook runs, and the hook's result is then
    // passed on to the final bind. This order lets the hook already see which script the object
    // belongs to.
    void* hookResult = m_ProduceHook != nullptr ? m_ProduceHook(m_ProduceHookUserData, object->GetInstanceID(), type, object) : nullptr;
    if (binding != nullptr && binding->bindBehaviourScript != nullptr)
        binding->bindBehaviourScript(object, scriptID, script, hookResult);
}

void ObjectStore::SetProduceHook(ObjectStoreProduceHook hook, void* userData)
{
    // Holding both mutexes keeps a production in progress from seeing the new hook with the old
    // user data.
    MutexLock lock(m_StoreMutex);
    MutexLock pending(m_PendingMutex);
    m_ProduceHook = hook;
    m_ProduceHookUserData = userData;
}

// Gives a pointer to an object without reading it: the way to fill in a reference during a read,
// when LoadObject would refuse. A newly produced object is unrequested, and ReadRemainingProduced
// reads it later. Callers must expect its fields to be unread.
Object* ObjectStore::GetOrProduceObject(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    MutexLock lock(m_StoreMutex);
    MutexLock pending(m_PendingMutex);
    if (Object* loaded = FindInInstanceIDMap(instanceID, true))
        return loaded;
    if (PendingEntry* entry = m_Pending.Find(instanceID))
        return entry->object;
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return nullptr;
    AssetFile* file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
    if (file == nullptr)
        return nullptr;
    PendingEntry* entry = ProduceIntoPending(file, reference.serializedFileIndex, reference.pathID, instanceID, false);
    return entry != nullptr ? entry->object : nullptr;
}

void ObjectStore::ReadRemainingProduced()
{
    MutexLock lock(m_StoreMutex);
    // Works in rounds because reading can produce more objects. If a read object refers to B and B
    // refers to C, the first round reads B and produces C, the second reads C, and the third finds
    // nothing and stops.
    while (!IsAborting())
    {
        dynamic_array<ReadRecord> records(kMemTempAlloc);
        records.reserve(kInitialReadRecords);
        {
            MutexLock pending(m_PendingMutex);
            // The IDs are copied out first, since the reads below add entries to the table being
            // walked.
            m_Pending.ForEach([&](const PendingEntry& entry) {
                if (!entry.requested)
                    records.push_back(ReadRecord{-1, 0, entry.instanceID});
            });
        }
        if (records.empty())
            break;
        for (ReadRecord& record : records)
        {
            FileObjectReference reference;
            // An ID without a mapping keeps file index -1 and is skipped by the read loop.
            if (m_Remapper->InstanceIDToFileReference(record.instanceID, reference))
            {
                record.fileIndex = reference.serializedFileIndex;
                record.pathID = reference.pathID;
            }
        }
        SortRecords(records);
        for (const ReadRecord& record : records)
        {
            if (IsAborting())
                break;
            if (record.fileIndex != -1)
                ReadObjectByID(record.instanceID, FileObjectReference{record.fileIndex, record.pathID});
        }
        // An object of this round that could not be read (its mapping or its file went
        // away) stays as produced; marking it requested keeps the next round from picking
        // it up forever. Objects produced by this round's reads stay unrequested.
        MutexLock pending(m_PendingMutex);
        for (const ReadRecord& record : records)
            if (PendingEntry* entry = m_Pending.Find(record.instanceID))
                entry->requested = true;
    }
}

// Sets IDs that are pending or registered to 0 in place. Nothing is removed, so positions still
// match the caller's parallel array of path IDs.
void ObjectStore::FilterOutKnownInstanceIDs(InstanceID* instanceIDs, size_t count)
{
    if (instanceIDs == nullptr)
        return;
    {
        MutexLock pending(m_PendingMutex);
        for (size_t i = 0; i < count; ++i)
            if (instanceIDs[i] != 0 && m_Pending.Find(instanceIDs[i]) != nullptr)
                instanceIDs[i] = 0;
    }
    // The registry is locked once for the whole batch, after the pending mutex has been released.
    LockObjectRegistry();
    ClearRegisteredInstanceIDs(instanceIDs, count);
    UnlockObjectRegistry();
}

// Loads a batch by instance ID and leaves the objects in the pending table, read but neither
// registered nor awoken. IDs already known are skipped.
void ObjectStore::LoadObjects(const InstanceID* instanceIDs, size_t count, LoadProgress* progress, bool sort)
{
    if (count == 0 || instanceIDs == nullptr)
        return;
    MutexLock lock(m_StoreMutex);
    dynamic_array<InstanceID> unknown(kMemTempAlloc);
    unknown.assign(instanceIDs, instanceIDs + count);
    FilterOutKnownInstanceIDs(unknown.data(), count);

    dynamic_array<ReadRecord> records(kMemTempAlloc);
    records.reserve(count);
    for (InstanceID instanceID : unknown)
    {
        FileObjectReference reference;
        if (instanceID != 0 && m_Remapper->InstanceIDToFileReference(instanceID, reference))
            records.push_back(ReadRecord{reference.serializedFileIndex, reference.pathID, instanceID});
        else
            records.push_back(ReadRecord{-1, 0, 0});
    }
    if (sort)
        SortRecords(records);
    for (const ReadRecord& record : records)
    {
        if (IsAborting())
            break;
        // The step comes before the skip, so blank records count towards the total as well.
        if (progress != nullptr)
            progress->Step();
        if (record.instanceID == 0)
            continue;
        Object* object = ReadObjectByID(record.instanceID, FileObjectReference{record.fileIndex, record.pathID});
        if (object != nullptr && progress != nullptr)
            progress->CallHandlers(object);
    }
    // Objects produced for references during the batch are read now, so the pending table holds
    // complete objects unless the load was aborted.
    ReadRemainingProduced();
}

void ObjectStore::ReservePending(size_t count)
{
    MutexLock pendingLock(m_PendingMutex);
    // The table counts in 32 bits, so a larger request is capped instead of being cut to its low
    // bits.
    m_Pending.Reserve(static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX)));
}

bool ObjectStore::LoadFileObjects(const String& path, const int64_t* pathIDs, InstanceID* outInstanceIDs, int64_t count, bool rangeMode,
                                  LoadProgress* progress)
{
    // The result is inverted: true means that the file could not be found or opened, false that
    // the load ran, even if it was aborted or some objects failed.
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, true);
    if (index == -1)
        return true;
    AssetFile* file = GetFile(index);
    if (file == nullptr)
        return true;

    dynamic_array<int64_t> listed(kMemTempAlloc);
    // A negative count or a null path ID array asks for all objects of the file. The total grows
    // by the number found, because the caller could not know it beforehand.
    const bool listFile = count < 0 || pathIDs == nullptr;
    if (listFile)
    {
        ListObjectsOfFile(path, listed);
        pathIDs = listed.data();
        count = static_cast<int64_t>(listed.size());
        if (progress != nullptr)
            progress->total += static_cast<int32_t>(count);
    }
    const size_t objectCount = static_cast<size_t>(count);
    dynamic_array<InstanceID> temporaryIDs(kMemTempAlloc);
    InstanceID* instanceIDs = outInstanceIDs;
    // A listed file hands its IDs out nowhere: the caller could not have sized an array.
    if (instanceIDs == nullptr || listFile)
    {
        // Starts at 0, the value for nothing to load, so entries not reached because of an abort
        // are skipped.
        temporaryIDs.resize_initialized(objectCount, 0);
        instanceIDs = temporaryIDs.data();
    }

    // A range holds path IDs 0 up to the highest; a file with a path ID below 0 or too
    // large for the IDs left is remapped the ordinary way, so none of its objects is lost.
    int64_t highest = 0;
    bool reserved = false;
    if (rangeMode)
    {
        bool fits = true;
        for (size_t i = 0; i < objectCount; ++i)
        {
            fits = fits && pathIDs[i] >= 0;
            highest = std::max(highest, pathIDs[i]);
        }
        InstanceID rangeStart = 0;
        InstanceID rangeEnd = 0;
        // The capacity test comes first, so a range is reserved only if the highest path ID fits.
        // If not, the load goes on with ordinary mappings.
        reserved = fits && m_Remapper->CanReserveRange(highest, index) && m_Remapper->ReserveRange(highest, index, rangeStart, rangeEnd);
        if (reserved)
        {
            for (size_t i = 0; i < objectCount; ++i)
                instanceIDs[i] = static_cast<InstanceID>(rangeStart + 2 * pathIDs[i]);
        }
    }
    if (!reserved)
    {
        // Mapping a large file takes long too: an abort stops it, leaving the rest 0.
        for (size_t i = 0; i < objectCount && !IsAborting(); ++i)
            instanceIDs[i] = m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathIDs[i]});
        // Objects already pending or loaded become 0 and are not read a second time.
        FilterOutKnownInstanceIDs(instanceIDs, objectCount);
    }

    // Making room once for the whole file spares the table repeated growth during the loop.
    ReservePending(objectCount);
    for (size_t i = 0; i < objectCount; ++i)
    {
        if (IsAborting())
            break;
        if (progress != nullptr)
            progress->Step();
        if (instanceIDs[i] == 0)
            continue;
        // The file is passed in, which saves a lookup per object; a listing has already left out
        // the destroyed ones. In range mode the objects are read as not persistent.
        Object* object = ReadObjectFromFile(instanceIDs[i], FileObjectReference{index, pathIDs[i]}, file, !rangeMode);
        if (object != nullptr && progress != nullptr)
            progress->CallHandlers(object);
    }
    ReadRemainingProduced();
    // The range must last until ReadRemainingProduced is done, because that function finds an
    // object's file through the remapper.
    if (reserved)
        m_Remapper->ClearRange();
    else if (rangeMode)
    {
        // As after a range: the objects asked for are not persistent, and nothing maps
        // them back to the file.
        for (size_t i = 0; i < objectCount; ++i)
            if (instanceIDs[i] != 0)
                m_Remapper->RemoveInstanceID(instanceIDs[i]);
    }
    return false;
}

// Loads a file and brings its objects to life in one call. As in LoadFileObjects, true means that
// the file was not available.
bool ObjectStore::LoadWholeFile(const String& path)
{
    MutexLock lock(m_StoreMutex);
    const int32_t index = PathToFileIndex(path, true);
    AssetFile* file = index == -1 ? nullptr : GetFile(index);
    if (file == nullptr)
        return true;
    dynamic_array<int64_t> listed(kMemTempAlloc);
    ListObjectsOfFile(path, listed);
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    instanceIDs.reserve(listed.size());
    // After an abort the remaining objects get 0 instead of being left out, so the two arrays keep
    // matching positions.
    for (int64_t pathID : listed)
        instanceIDs.push_back(IsAborting() ? 0 : m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathID}));
    FilterOutKnownInstanceIDs(instanceIDs.data(), instanceIDs.size());
    ReservePending(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        if (IsAborting())
            break;
        if (instanceIDs[i] != 0)
            ReadObjectFromFile(instanceIDs[i], FileObjectReference{index, listed[i]}, file, true);
    }
    ReadRemainingProduced();
    // Awakes everything in the pending table, including objects of other files that were produced
    // for references.
    AwakeAllPending();
    return false;
}

bool ObjectStore::ReloadObjectFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    MutexLock lock(m_StoreMutex);
    // The object keeps its identity: its fields are read again in place, without a pending entry,
    // so pointers to it stay valid.
    const InstanceID instanceID = object->GetInstanceID();
    FileObjectReference reference;
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    AssetFile* file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
    if (file == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(instanceID, "Trying to reload asset but can't find object on disk");
        return false;
    }
    ReadBehaviourScriptFirst(*file, reference, true);
    const TypeTree* storedTree = nullptr;
    bool readWithTypeTree = false;
    ReadObjectFromItsFile(*file, reference, true, *object, storedTree, readWithTypeTree);
    // The pending path does this step in CompletePendingRead; here it has to be called directly,
    // before the main awake.
    object->AwakeOnLoadingThread();
    AwakeObjectWithoutScriptContext(object, kAwakeModeLoadedFromFile);
    // The new state may refer to objects that were not loaded before. The read produced them, and
    // this reads and awakes them.
    IntegrateAllPending();
    return true;
}

// The object store's integration steps: pending objects whose read has finished are
// registered in the instance-ID map and awoken with mode 3, one by one or in bulk through
// an awake-order queue.
Object* ObjectStore::FindPendingObject(InstanceID instanceID)
{
    // The object may not have been read yet; FindReadPendingObject answers only for finished
    // reads.
    MutexLock pending(m_PendingMutex);
    PendingEntry* entry = m_Pending.Find(instanceID);
    return entry != nullptr ? entry->object : nullptr;
}

// Null covers both an unknown ID and an object whose read has not finished.
Object* ObjectStore::FindReadPendingObject(InstanceID instanceID)
{
    MutexLock pending(m_PendingMutex);
    PendingEntry* entry = m_Pending.Find(instanceID);
    return entry != nullptr && entry->read ? entry->object : nullptr;
}

// The caller enters with the pending mutex locked, and it is unlocked on return in both outcomes.
// The caller must not unlock it again.
Object* ObjectStore::IntegrateLoadedObject(InstanceID instanceID)
{
    PendingEntry* entry = m_Pending.Find(instanceID);
    if (entry == nullptr || !entry->read)
    {
        m_PendingMutex.Unlock();
        return nullptr;
    }
    Object* object = entry->object;
    IntegratePendingEntry(*entry);
    return object;
}

void ObjectStore::IntegratePendingEntry(PendingEntry& entry)
{
    // The pointer is copied first because the entry is gone after Erase.
    Object* object = entry.object;
    m_Pending.Erase(entry.instanceID);
    if (object != nullptr)
        Object::RegisterInstanceID(object);
    // Releases the mutex the caller locked. Registration is done by then, and the awake runs
    // without the lock, so it can use the pending table itself.
    m_PendingMutex.Unlock();
    AwakeObjectWithoutScriptContext(object, kAwakeModeLoadedFromFile);
}

// Also entered with the pending mutex locked. It is released before CheckConsistency runs, and the
// entry stays in the table.
void ObjectStore::CheckPendingConsistency(InstanceID instanceID)
{
    PendingEntry* entry = m_Pending.Find(instanceID);
    Object* object = entry != nullptr && entry->read ? entry->object : nullptr;
    m_PendingMutex.Unlock();
    if (object != nullptr)
        object->CheckConsistency();
}

void ObjectStore::IntegrateAllPending()
{
    // The store mutex first keeps the lock order for the reads; the pending mutex is only
    // held to look at the table, never across an awake.
    MutexLock lock(m_StoreMutex);
    // Loops because awaking an object can load or produce others, which land in the pending table
    // again.
    while (HasPendingObjects())
    {
        ReadRemainingProduced();
        AwakeAllPending();
    }
}

void ObjectStore::AwakeAllPending()
{
    AwakeOrderQueue queue(kMemTempAlloc);
    {
        MutexLock pending(m_PendingMutex);
        // Takes entries whether or not they were read, which is why both callers run
        // ReadRemainingProduced first.
        m_Pending.ForEach([&](const PendingEntry& entry) {
            if (entry.object != nullptr)
                queue.Add(entry.object);
        });
        m_Pending.Clear();
    }
    // The whole set is registered before the first awake, so an object being awoken can find the
    // others by instance ID. Both steps run after the pending mutex is released.
    queue.RegisterInstanceIDs();
    queue.SortAndAwakeAll();
}

// Moves the chosen objects out of the pending table into the caller's queue; IDs that are not
// pending are passed over. Registering and awaking are left to the caller.
void ObjectStore::MovePendingToAwakeQueue(const InstanceID* instanceIDs, size_t count, AwakeOrderQueue& queue)
{
    if (instanceIDs == nullptr)
        return;
    MutexLock pending(m_PendingMutex);
    for (size_t i = 0; i < count; ++i)
    {
        PendingEntry* entry = m_Pending.Find(instanceIDs[i]);
        if (entry == nullptr)
            continue;
        if (entry->object != nullptr)
            queue.Add(entry->object);
        m_Pending.Erase(instanceIDs[i]);
    }
}

void ObjectStore::PushPendingInstanceIDs(dynamic_array<InstanceID>& integrationQueue)
{
    // The queue is used just to put the IDs in awake order. The entries stay pending, so the IDs
    // can be integrated one at a time later.
    AwakeOrderQueue queue(kMemTempAlloc);
    MutexLock pending(m_PendingMutex);
    m_Pending.ForEach([&](const PendingEntry& entry) {
        if (entry.object != nullptr)
            queue.Add(entry.object);
    });
    queue.CollectInstanceIDs(integrationQueue);
}

void ObjectStore::PushPendingInstanceIDs(ChunkedQueue& integrationQueue)
{
    // The ordered list is built first, so the pending mutex is already released when the pushes
    // begin.
    dynamic_array<InstanceID> ordered(kMemTempAlloc);
    PushPendingInstanceIDs(ordered);
    for (const InstanceID& instanceID : ordered)
        integrationQueue.Push(&instanceID);
}

// Appends the IDs of one bucket in the queue's order. It works on the given queue alone and takes
// no lock.
void ObjectStore::PushPendingInstanceIDsOfBucket(const AwakeOrderQueue& queue, int bucket, dynamic_array<InstanceID>& integrationQueue)
{
    for (const AwakeOrderQueue::Entry& entry : queue.GetBucket(bucket))
        integrationQueue.push_back(entry.instanceID);
}

// Empties the table without registering, awaking or deleting anything. After this the output queue
// holds the only pointers the store hands on, so the caller has to deal with the objects.
void ObjectStore::DropAllPending(AwakeOrderQueue& output)
{
    MutexLock pending(m_PendingMutex);
    m_Pending.ForEach([&](const PendingEntry& entry) {
        if (entry.object != nullptr)
            output.Add(entry.object);
    });
    m_Pending.Clear();
}

bool ObjectStore::HasUnrequestedPending()
{
    MutexLock pending(m_PendingMutex);
    bool found = false;
    // Tells whether ReadRemainingProduced would find work. The walk visits the whole table even
    // after a match.
    m_Pending.ForEach([&](const PendingEntry& entry) { found = found || !entry.requested; });
    return found;
}

bool ObjectStore::HasPendingObjects()
{
    // The answer can be out of date once the mutex is released, unless the caller holds a lock
    // that keeps others from adding entries.
    MutexLock pending(m_PendingMutex);
    return !m_Pending.empty();
}

size_t ObjectStore::GetPendingCount()
{
    MutexLock pending(m_PendingMutex);
    return m_Pending.size();
}
} // namespace morix
