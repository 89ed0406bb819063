// The object store's checks of the references it reads: a stored reference that names
// nothing is reported once per object and field after the object's read, and one into a file
// not open is looked for when that file opens.
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"

#include <utility>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"

namespace morix
{
namespace
{
// References into files not open yet wait this many at most for their file to open; past that
// they are not looked for (a store that reads many such files never opens most of them).
constexpr size_t kMaxDeferredReferenceChecks = 4096;
} // namespace

InstanceID ObjectStore::ResolveStoredReference(const LocalReference& reference, const StoredReferenceField* field)
{
    const InstanceID instanceID = LocalReferenceToInstanceID(reference);
    ObjectRead* read = m_ObjectRead;
    if (read == nullptr || reference.m_PathID == 0 || m_ActiveReadFile != read->fileIndex)
        return instanceID;
    const char* name = field != nullptr && field->name != nullptr ? field->name : "";
    const TypeRecord* expected = field != nullptr ? field->expectedType : nullptr;
    String why;
    FileObjectReference target;
    if (!LocalReferenceToFileReference(read->fileIndex, reference, target))
    {
        const AssetFile* file = m_Files[read->fileIndex].file;
        why = FormatString("file index %d (path ID %lld) is not one of the %zu other files the file lists", reference.m_FileID,
                           static_cast<long long>(reference.m_PathID), file != nullptr ? file->GetExternalCount() : size_t(0));
    }
    else if (m_Files[target.serializedFileIndex].file != nullptr)
        why = WhyTargetNamesNothing(target.serializedFileIndex, reference.m_FileID, target.pathID, expected);
    else if (!WhyLoadedTargetNamesNothing(instanceID, target.serializedFileIndex, reference.m_FileID, target.pathID, expected, why))
    {
        // A reference gets its ID without the file it leads to being opened: it is looked for
        // when that file opens (a file that cannot be opened says so itself).
        if (!m_Files[target.serializedFileIndex].openFailed)
            DeferReferenceCheck(*read, DeferredReferenceCheck{target.serializedFileIndex, reference.m_FileID, target.pathID, expected,
                                                              read->fileIndex, read->pathID, read->type, String(name)});
        return instanceID;
    }
    if (why.empty())
        return instanceID;
    // One report a field, counting the field's other references that name nothing.
    for (UnresolvedField& noted : read->unresolved)
    {
        if (noted.field == name)
        {
            ++noted.count;
            return instanceID;
        }
    }
    read->unresolved.push_back(UnresolvedField{String(name), why, 1});
    return instanceID;
}

String ObjectStore::WhyTargetNamesNothing(int32_t targetFile, int32_t fileID, int64_t pathID, const TypeRecord* expectedType)
{
    const FileEntry& entry = m_Files[targetFile];
    if (entry.file == nullptr || entry.IsDestroyed(pathID))
        return String();
    const String path = FileIndexToOpenPath(targetFile);
    if (!entry.file->HasObject(pathID))
        return FormatString("path ID %lld is not in \"%s\" (file index %d)", static_cast<long long>(pathID), path.c_str(), fileID);
    const TypeRecord* stored = entry.file->GetTypeRecord(pathID);
    if (expectedType != nullptr && stored != nullptr && !stored->IsDerivedFrom(expectedType))
        return FormatString("path ID %lld of \"%s\" (file index %d) is a %s, not a %s", static_cast<long long>(pathID), path.c_str(),
                            fileID, stored->className, expectedType->className);
    return String();
}

bool ObjectStore::WhyLoadedTargetNamesNothing(InstanceID instanceID, int32_t targetFile, int32_t fileID, int64_t pathID,
                                              const TypeRecord* expectedType, String& why)
{
    // A file is let go once its objects are loaded (the managers' file with the scripts every
    // scene names, say) and may never open again: a loaded target is checked at once, or a
    // check would wait for it on every load of a referrer.
    if (instanceID == 0)
        return false;
    // Under the registry lock: the main thread may be deleting the object meanwhile.
    LockObjectRegistry();
    const Object* loaded = FindInInstanceIDMap(instanceID, false);
    const TypeRecord* type = loaded != nullptr ? loaded->GetTypeRecord() : nullptr;
    UnlockObjectRegistry();
    if (loaded == nullptr)
        return false;
    if (expectedType != nullptr && type != nullptr && !type->IsDerivedFrom(expectedType))
        why = FormatString("path ID %lld of \"%s\" (file index %d) is a %s, not a %s", static_cast<long long>(pathID),
                           FileIndexToOpenPath(targetFile).c_str(), fileID, type->className, expectedType->className);
    return true;
}

void ObjectStore::DeferReferenceCheck(ObjectRead& read, DeferredReferenceCheck&& check)
{
    if (!read.replacedEarlierChecks)
    {
        read.replacedEarlierChecks = true;
        size_t kept = 0;
        for (size_t i = 0; i < m_DeferredReferenceChecks.size(); ++i)
        {
            const DeferredReferenceCheck& earlier = m_DeferredReferenceChecks[i];
            if (earlier.referrerFile == read.fileIndex && earlier.referrerPathID == read.pathID)
                continue;
            if (kept != i)
                m_DeferredReferenceChecks[kept] = std::move(m_DeferredReferenceChecks[i]);
            ++kept;
        }
        m_DeferredReferenceChecks.resize(kept);
    }
    if (m_DeferredReferenceChecks.size() < kMaxDeferredReferenceChecks)
        m_DeferredReferenceChecks.push_back(std::move(check));
}

size_t ObjectStore::GetDeferredReferenceCheckCount()
{
    MutexLock lock(m_StoreMutex);
    return m_DeferredReferenceChecks.size();
}

void ObjectStore::ReportUnresolvedReference(const TypeRecord* referrerType, int64_t referrerPathID, int32_t referrerFile,
                                            const String& field, const String& why, int32_t count)
{
    const String path = FileIndexToOpenPath(referrerFile);
    const String more = count > 1 ? FormatString(" (and %d more of its references)", count - 1) : String();
    MORIX_LOG_ERROR("The %s with path ID %lld of \"%s\" holds a reference in '%s' that names nothing (%s%s): it stays null.",
                    referrerType != nullptr ? referrerType->className : "object", static_cast<long long>(referrerPathID), path.c_str(),
                    field.c_str(), why.c_str(), more.c_str());
}

void ObjectStore::RunDeferredReferenceChecks(int32_t index, bool opened)
{
    // What names nothing is reported once per object and field, as at the read.
    struct Failed
    {
        size_t check;
        String why;
        int32_t count;
    };
    dynamic_array<Failed> failed(kMemTempAlloc);
    for (size_t i = 0; opened && i < m_DeferredReferenceChecks.size(); ++i)
    {
        const DeferredReferenceCheck& check = m_DeferredReferenceChecks[i];
        if (check.targetFile != index)
            continue;
        String why = WhyTargetNamesNothing(index, check.fileID, check.pathID, check.expectedType);
        if (why.empty())
            continue;
        Failed* group = nullptr;
        for (Failed& earlier : failed)
        {
            const DeferredReferenceCheck& first = m_DeferredReferenceChecks[earlier.check];
            if (first.referrerFile == check.referrerFile && first.referrerPathID == check.referrerPathID && first.field == check.field)
                group = &earlier;
        }
        if (group != nullptr)
            ++group->count;
        else
            failed.push_back(Failed{i, why, 1});
    }
    for (const Failed& group : failed)
    {
        const DeferredReferenceCheck& check = m_DeferredReferenceChecks[group.check];
        ReportUnresolvedReference(check.referrerType, check.referrerPathID, check.referrerFile, check.field, group.why, group.count);
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_DeferredReferenceChecks.size(); ++i)
    {
        if (m_DeferredReferenceChecks[i].targetFile == index)
            continue;
        if (kept != i)
            m_DeferredReferenceChecks[kept] = std::move(m_DeferredReferenceChecks[i]);
        ++kept;
    }
    m_DeferredReferenceChecks.resize(kept);
}
} // namespace morix
