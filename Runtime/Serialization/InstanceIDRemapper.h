#pragma once
// InstanceIDRemapper: the object store's two-way mapping between the objects of serialized
// files, named {file index, path ID}, and the instance IDs that name them in memory. It
// hands out the positive even IDs of persistent objects (2, 4, 6, ...), which never meet
// the negative IDs of objects made at run time, and keeps a mapping until it is removed
// explicitly, also while the file is closed.
//
// A reserved range lets one file be loaded without map traffic: while it is active, path
// ID p of the range's file (0 <= p <= the reserved highest) is rangeStart + 2p and back,
// by arithmetic alone. Path IDs of that file outside the reserved span go through the maps,
// so they can never alias an ID handed out after the range.
//
// The object store owns one, allocated under the "Serialization" label; the map nodes come
// from the global allocator.
//
// Threads: every call runs under the object store's store mutex; the remapper has no lock
// of its own. CollectLoadedInstanceIDs also reads the instance-ID map, which other threads
// write under the object-registry lock; that map's lookups are safe against such writers.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
class InstanceIDRemapper
{
public:
    InstanceIDRemapper();
    ~InstanceIDRemapper();
    InstanceIDRemapper(const InstanceIDRemapper&) = delete;
    InstanceIDRemapper& operator=(const InstanceIDRemapper&) = delete;

    // The reference the ID names; {-1, 0} and false when it names none.
    bool InstanceIDToFileReference(InstanceID instanceID, FileObjectReference& reference) const;
    // The ID of the reference, assigning the next free one when it has none; 0 for file
    // index -1, and 0 with an error once the positive 32-bit IDs are spent.
    InstanceID FileReferenceToInstanceID(const FileObjectReference& reference);

    // Drops the ID's mapping from both maps; an unknown ID does nothing.
    void RemoveInstanceID(InstanceID instanceID);
    // Drops every mapping of the file, appending the removed IDs in ascending path-ID order.
    void RemoveFile(int32_t serializedFileIndex, dynamic_array<InstanceID>& removedInstanceIDs);
    // Adds the IDs of the file's mappings whose objects are in the instance-ID map.
    void CollectLoadedInstanceIDs(int32_t serializedFileIndex, std::set<InstanceID>& output) const;
    // Makes the two name each other, dropping any older mapping of either; returns the ID.
    InstanceID SetMapping(InstanceID instanceID, const FileObjectReference& reference);

    // Reserves IDs for path IDs 0 to highestPathID of one file, right after the highest ID
    // handed out, and activates the range. Refused with an error (no range, start and end
    // 0, false) where CanReserveRange says no.
    bool ReserveRange(int64_t highestPathID, int32_t serializedFileIndex, InstanceID& rangeStart, InstanceID& rangeEnd);
    // Whether ReserveRange would succeed now: a path ID from 0 up, and room for the whole
    // range among the positive IDs without an ID that is mapped already.
    bool CanReserveRange(int64_t highestPathID, int32_t serializedFileIndex) const;
    // Ends the range; its IDs are not handed out again.
    void ClearRange();
    bool IsInReservedRange(InstanceID instanceID) const;
    bool HasReservedRange() const { return m_RangeFile != -1; }

    InstanceID GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(InstanceID highest) { m_HighestInstanceID = highest; }
    size_t GetMappingCount() const { return m_IDToReference.size(); }
    // Every mapped ID with its reference, in ascending ID order.
    template<class Visit>
    void ForEachMapping(Visit&& visit) const
    {
        for (const auto& [instanceID, reference] : m_IDToReference)
            visit(instanceID, reference);
    }

private:
    struct ReferenceLess
    {
        bool operator()(const FileObjectReference& a, const FileObjectReference& b) const
        {
            if (a.serializedFileIndex != b.serializedFileIndex)
                return a.serializedFileIndex < b.serializedFileIndex;
            return a.pathID < b.pathID;
        }
    };
    using ReferenceMap = std::map<FileObjectReference, InstanceID, ReferenceLess>;
    using IDMap = std::map<InstanceID, FileObjectReference>;

    bool RangeResolvesPathID(int64_t pathID) const;

    ReferenceMap m_ReferenceToID;
    IDMap m_IDToReference;
    InstanceID m_HighestInstanceID = 0;
    InstanceID m_RangeStart = 0;
    InstanceID m_RangeEnd = 0;
    int32_t m_RangeFile = -1;
};
} // namespace morix
