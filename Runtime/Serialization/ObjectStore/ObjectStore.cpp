#include "Runtime/Serialization/ObjectStore/ObjectStore.h"

#include <algorithm>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
#include "Runtime/Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/ResourceImage.h"

namespace morix
{
const char* const kDefaultResourcesPath = "library/morix default resources";
const char* const kEditorResourcesPath = "library/morix editor resources";
const char* const kResourceImageExtensions[AssetFile::kResourceImageCount] = {"resG", "res", "resS"};

bool FileEntry::IsDestroyed(int64_t pathID) const
{
    if (destroyedObjects == nullptr)
        return false;
    return std::find(destroyedObjects->begin(), destroyedObjects->end(), pathID) != destroyedObjects->end();
}

void LoadProgress::Step()
{
    done = std::min(done + 1.0f, static_cast<float>(total));
    if (progressOut != nullptr)
        *progressOut = total == 0 ? 1.0f : done * scale / static_cast<float>(total);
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
    , m_Pending(label)
{
    m_Remapper = MORIX_NEW(InstanceIDRemapper, kMemSerialization);
}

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

int32_t ObjectStore::AddFileSlot()
{
    const int32_t index = static_cast<int32_t>(m_Files.size());
    m_Files.push_back(FileEntry{});
    m_GlobalToLocal.push_back(FileIDMap(m_Label));
    m_LocalToGlobal.push_back(FileIDMap(m_Label));
    return index;
}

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
    PathRemap* position = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), fromPath,
                                           [](const PathRemap& pair, const String& key) { return String::Less(pair.from, key); });
    const bool present = position != m_PathRemap.end() && position->from == fromPath;
    if (toPath.empty())
    {
        if (present)
            m_PathRemap.erase(position);
        return;
    }
    if (present)
        return;
    PathRemap pair{String(kMemSerialization), String(kMemSerialization)};
    pair.from.Assign(fromPath);
    pair.to.Assign(toPath);
    m_PathRemap.insert(position, pair);
}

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
    if (index < 0 || static_cast<size_t>(index) >= m_Files.size())
        return nullptr;
    if (m_Files[index].file != nullptr)
        return &m_Files[index];
    const String storedPath = FileIndexToPath(index);
    if (storedPath.empty())
        return &m_Files[index];
    const String realPath = RealPathForIndex(index);
    if (realPath.empty() || !FileExists(realPath))
        return &m_Files[index];

    const uint32_t options = storedPath == kDefaultResourcesPath || storedPath == kEditorResourcesPath ? kAssetFileBuiltinOptions : 0;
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
    m_Files[index].openResult = result;
    if (result != AssetFile::kOpenSuccess)
    {
        file->Release();
        return &m_Files[index];
    }
    m_Files[index].file = file;
    RegisterExternals(index);
    // The externals may have added paths and moved the table.
    return &m_Files[index];
}

void ObjectStore::RegisterExternals(int32_t index)
{
    AssetFile* file = m_Files[index].file;
    const size_t externalCount = file->GetExternalCount();
    for (size_t i = 0; i < externalCount; ++i)
    {
        const int32_t global = FindOrAddPath(file->GetExternal(i).pathName, true);
        if (global < 0)
            continue;
        const int32_t local = static_cast<int32_t>(i + 1);
        m_GlobalToLocal[index].Set(global, local);
        m_LocalToGlobal[index].Set(local, global);
    }
    m_GlobalToLocal[index].Set(index, 0);
    m_LocalToGlobal[index].Set(0, index);
}

FileEntry* ObjectStore::OpenFile(const String& path)
{
    const int32_t index = PathToFileIndex(path, true);
    return index == -1 ? nullptr : OpenFileAtIndex(index);
}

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

AssetFile* ObjectStore::FileHoldingObject(int32_t index, int64_t pathID)
{
    AssetFile* file = GetFile(index);
    if (file == nullptr || !file->HasObject(pathID))
        return nullptr;
    return m_Files[index].IsDestroyed(pathID) ? nullptr : file;
}

bool ObjectStore::OpenStreamFile(const String& pathName, const String& dataPath, uint32_t options, uint32_t baseOffset, int64_t endOffset)
{
    MutexLock lock(m_StoreMutex);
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
    file->SetOpenedFromStream(true);
    m_Files[index].file = file;
    RegisterExternals(index);
    MutexLock streamLock(m_StreamSetMutex);
    String stored(kMemSerialization);
    stored.Assign(pathName);
    m_StreamFiles.insert(stored);
    return true;
}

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
        const bool hasDestroyed = entry.destroyedObjects != nullptr && !entry.destroyedObjects->empty();
        if (entry.file->IsOpenedFromStream() || entry.file->GetKeepLoaded() || hasDestroyed)
        {
            ++kept;
            continue;
        }
        FreeDestroyedList(entry);
        ReleaseEntryFile(static_cast<int32_t>(i));
        ++unloaded;
    }
    LogPrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}

void ObjectStore::UnloadAllFiles()
{
    MutexLock lock(m_StoreMutex);
    for (size_t i = 0; i < m_Files.size(); ++i)
        if (m_Files[i].file != nullptr)
            ReleaseEntryFile(static_cast<int32_t>(i));
}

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

InstanceID ObjectStore::ExternalReferenceToInstanceID(const ExternalReference& reference, int64_t pathID)
{
    const int32_t index = FindOrAddPath(reference.pathName, true);
    if (index == -1)
        return 0;
    return m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathID});
}

InstanceID ObjectStore::LocalReferenceToInstanceIDInFile(int32_t fileIndex, const LocalReference& reference)
{
    if (reference.m_PathID == 0)
        return 0;
    int32_t global = fileIndex;
    if (reference.m_FileID != 0)
    {
        if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_LocalToGlobal.size())
            return 0;
        if (!m_LocalToGlobal[fileIndex].Find(reference.m_FileID, global))
            return 0;
    }
    if (global < 0)
        return 0;
    return m_Remapper->FileReferenceToInstanceID(FileObjectReference{global, reference.m_PathID});
}

InstanceID ObjectStore::LocalReferenceToInstanceID(const LocalReference& reference)
{
    return LocalReferenceToInstanceIDInFile(m_ActiveReadFile, reference);
}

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
        file->AddExternal(FileIndexToExternalReference(reference.serializedFileIndex));
        local = static_cast<int32_t>(file->GetExternalCount());
        m_GlobalToLocal[writeFile].Set(reference.serializedFileIndex, local);
        m_LocalToGlobal[writeFile].Set(local, reference.serializedFileIndex);
    }
    return LocalReference{local, reference.pathID};
}

void ObjectStore::SetActiveFile(int which, int32_t index)
{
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

void ObjectStore::MakeObjectUnpersistent(InstanceID instanceID, int recordDestroyed)
{
    Object* object = FindInInstanceIDMap(instanceID, false);
    if (object != nullptr && !object->IsPersistent())
        return;
    MutexLock lock(m_StoreMutex);
    if (recordDestroyed == 1)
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
    AssetFile* file = FileHoldingObject(reference.serializedFileIndex, reference.pathID);
    if (file == nullptr)
        return false;
    const TypeRecord* type = file->GetTypeRecord(reference.pathID);
    return type != nullptr && type->isAbstract == 0;
}

const TypeRecord* ObjectStore::ClassOfObjectInFile(const String& path, int64_t pathID)
{
    MutexLock lock(m_StoreMutex);
    AssetFile* file = GetFileForPath(path);
    return file != nullptr ? file->GetTypeRecord(pathID) : nullptr;
}

const TypeRecord* ObjectStore::ClassOfInstanceIDUnlocked(InstanceID instanceID, FileObjectReference& reference)
{
    reference = FileObjectReference{};
    if (!m_Remapper->InstanceIDToFileReference(instanceID, reference))
        return nullptr;
    AssetFile* file = GetFile(reference.serializedFileIndex);
    return file != nullptr ? file->GetTypeRecord(reference.pathID) : nullptr;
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
    for (size_t i = first; i < output.size(); ++i)
        if (!entry.IsDestroyed(output[i]))
            output[kept++] = output[i];
    output.erase(output.begin() + kept, output.end());
}

void ObjectStore::ListObjectsAndClassesOfFile(const String& path, dynamic_array<int64_t>& pathIDs, dynamic_array<const TypeRecord*>& classes)
{
    MutexLock lock(m_StoreMutex);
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
        const InstanceID instanceID = m_Remapper->FileReferenceToInstanceID(FileObjectReference{index, pathID});
        if (instanceID != 0)
            output.insert(instanceID);
    }
    m_Remapper->CollectLoadedInstanceIDs(index, output);
}

void ObjectStore::CollectInstanceIDsOfFile(const String& path, dynamic_array<InstanceID>& ascending)
{
    std::set<InstanceID> collected;
    CollectInstanceIDsOfFile(path, collected);
    ascending.reserve(ascending.size() + collected.size());
    for (InstanceID instanceID : collected)
        ascending.push_back(instanceID);
}

size_t ObjectStore::CountInstanceIDsOfFile(const String& path)
{
    std::set<InstanceID> collected;
    CollectInstanceIDsOfFile(path, collected);
    return collected.size();
}
} // namespace morix
