/*
 * Answers lookups between instance IDs and file references from two mirrored maps, trying the
 * arithmetic of the reserved range first while one is active. A change to one map is matched in
 * the other, so both hold the same pairs. New IDs count up in steps of two from the highest ID so
 * far, passing over what the range or the maps occupy. IDs resolved by the range put nothing in
 * the maps, so they stop resolving once the range is cleared, unless SetMapping has stored them.
 */
#include "Runtime/Serialization/InstanceIDRemapper.h"

#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
namespace
{
constexpr InstanceID kLargestInstanceID = std::numeric_limits<InstanceID>::max();
constexpr FileObjectReference kNoReference{-1, 0};

// Where the next even ID is counted from: a highest ID set from outside may be odd or
// not positive.
int64_t CountingBase(InstanceID highest) { return highest > 0 ? (highest & ~1) : 0; }
} // namespace

InstanceIDRemapper::InstanceIDRemapper() = default;
InstanceIDRemapper::~InstanceIDRemapper() = default;

bool InstanceIDRemapper::RangeResolvesPathID(int64_t pathID) const
{
    // A range from 12 to 20 covers (20 - 12) / 2 = 4, that is path IDs 0 to 4; path ID 5 goes to
    // the maps.
    return pathID >= 0 && pathID <= (static_cast<int64_t>(m_RangeEnd) - m_RangeStart) / 2;
}

bool InstanceIDRemapper::IsInReservedRange(InstanceID instanceID) const
{
    // The file test matters because a cleared range has both ends at 0 and would otherwise claim
    // ID 0. Odd IDs between the ends count as inside too.
    return m_RangeFile != -1 && m_RangeStart <= instanceID && instanceID <= m_RangeEnd;
}

bool InstanceIDRemapper::InstanceIDToFileReference(InstanceID instanceID, FileObjectReference& reference) const
{
    // Odd IDs are never handed out, so only the range's even steps name its objects.
    if (IsInReservedRange(instanceID) && ((instanceID - m_RangeStart) & 1) == 0)
    {
        // In a range from 12 to 20, ID 16 gives path ID (16 - 12) / 2 = 2.
        reference = FileObjectReference{m_RangeFile, (static_cast<int64_t>(instanceID) - m_RangeStart) / 2};
        return true;
    }
    const IDMap::const_iterator found = m_IDToReference.find(instanceID);
    if (found != m_IDToReference.end())
    {
        reference = found->second;
        return true;
    }
    reference = kNoReference;
    return false;
}

InstanceID InstanceIDRemapper::FileReferenceToInstanceID(const FileObjectReference& reference)
{
    if (reference.serializedFileIndex == -1)
        return 0;
    // The range comes before the maps and adds no entry to them, so RemoveFile and
    // CollectLoadedInstanceIDs do not see an ID that was resolved only here.
    if (m_RangeFile != -1 && reference.serializedFileIndex == m_RangeFile && RangeResolvesPathID(reference.pathID))
        return static_cast<InstanceID>(m_RangeStart + 2 * reference.pathID);

    // One descent per map: the lower bounds found here are the insertion hints below.
    const ReferenceMap::iterator found = m_ReferenceToID.lower_bound(reference);
    // The lower bound is not less than the reference, so if the reference is not less than it
    // either, the two are equal.
    if (found != m_ReferenceToID.end() && !ReferenceLess{}(reference, found->first))
        return found->second;
    IDMap::iterator idPosition = m_IDToReference.end();

    // IDs that SetMapping placed ahead, or a range below a lowered highest ID, are passed
    // over: handing one out again would give two objects the same ID.
    InstanceID candidate = static_cast<InstanceID>(CountingBase(m_HighestInstanceID));
    for (;;)
    {
        // Tested before the addition so that it cannot overflow: 2147483644 may still step to
        // 2147483646, the last even ID, and from there the search ends.
        if (candidate > kLargestInstanceID - 2)
        {
            MORIX_LOG_ERROR("No instance ID is left for object %lld of file %d: every positive instance ID has been handed out",
                            static_cast<long long>(reference.pathID), reference.serializedFileIndex);
            return 0;
        }
        candidate += 2;
        // With a range from 12 to 20, candidate 12 jumps to 20 and the next round tries 22,
        // instead of testing each ID of the range.
        if (IsInReservedRange(candidate))
            candidate = m_RangeEnd; // the range's ends are even, like every candidate
        else
        {
            idPosition = m_IDToReference.lower_bound(candidate);
            if (idPosition == m_IDToReference.end() || idPosition->first != candidate)
                break;
        }
    }

    m_HighestInstanceID = candidate;
    // Both hints are still valid, since the search above only read the maps. The two insertions
    // belong together: an entry in one map alone would make the directions disagree.
    m_ReferenceToID.emplace_hint(found, reference, candidate);
    m_IDToReference.emplace_hint(idPosition, candidate, reference);
    return candidate;
}

void InstanceIDRemapper::RemoveInstanceID(InstanceID instanceID)
{
    const IDMap::iterator found = m_IDToReference.find(instanceID);
    if (found == m_IDToReference.end())
        return;
    // The reference is read out of the node that the next line destroys, so this erase has to come
    // first.
    m_ReferenceToID.erase(found->second);
    m_IDToReference.erase(found);
}

void InstanceIDRemapper::RemoveFile(int32_t serializedFileIndex, dynamic_array<InstanceID>& removedInstanceIDs)
{
    // The map is ordered by file index, then path ID, so the smallest and largest path IDs enclose
    // all of the file's entries in one run.
    const ReferenceMap::iterator first =
        m_ReferenceToID.lower_bound(FileObjectReference{serializedFileIndex, std::numeric_limits<int64_t>::min()});
    const ReferenceMap::iterator last =
        m_ReferenceToID.upper_bound(FileObjectReference{serializedFileIndex, std::numeric_limits<int64_t>::max()});
    for (ReferenceMap::iterator i = first; i != last; ++i)
    {
        if (i->first.serializedFileIndex != serializedFileIndex)
        {
            MORIX_LOG_ERROR("i->first.serializedFileIndex != serializedFileIndex");
            continue;
        }
        m_IDToReference.erase(i->second);
        removedInstanceIDs.push_back(i->second);
    }
    // Erased in one go after the loop, which still needs its iterators.
    m_ReferenceToID.erase(first, last);
}

void InstanceIDRemapper::CollectLoadedInstanceIDs(int32_t serializedFileIndex, std::set<InstanceID>& output) const
{
    const InstanceIDMap* objects = GetInstanceIDMap();
    if (objects == nullptr)
        return;
    const ReferenceMap::const_iterator first =
        m_ReferenceToID.lower_bound(FileObjectReference{serializedFileIndex, std::numeric_limits<int64_t>::min()});
    const ReferenceMap::const_iterator last =
        m_ReferenceToID.upper_bound(FileObjectReference{serializedFileIndex, std::numeric_limits<int64_t>::max()});
    for (ReferenceMap::const_iterator i = first; i != last; ++i)
        if (objects->Find(i->second) != nullptr)
            output.insert(i->second);
}

InstanceID InstanceIDRemapper::SetMapping(InstanceID instanceID, const FileObjectReference& reference)
{
    // Both older pairs must go, or one map would keep an entry the other contradicts. With 4
    // naming A and 6 naming B, mapping 4 to B removes both pairs and leaves 4 and B. The highest
    // ID is not raised here; the search for a new ID passes over such entries instead.
    const IDMap::iterator oldID = m_IDToReference.find(instanceID);
    if (oldID != m_IDToReference.end())
    {
        m_ReferenceToID.erase(oldID->second);
        m_IDToReference.erase(oldID);
    }
    const ReferenceMap::iterator oldReference = m_ReferenceToID.find(reference);
    if (oldReference != m_ReferenceToID.end())
    {
        m_IDToReference.erase(oldReference->second);
        m_ReferenceToID.erase(oldReference);
    }
    m_IDToReference.emplace(instanceID, reference);
    m_ReferenceToID.emplace(reference, instanceID);
    return instanceID;
}

bool InstanceIDRemapper::CanReserveRange(int64_t highestPathID, int32_t serializedFileIndex) const
{
    const int64_t start = CountingBase(m_HighestInstanceID) + 2;
    // Dividing the room left avoids overflowing 2 * highestPathID. With no ID handed out, start is
    // 2 and the largest path ID accepted is 1073741822, whose ID is 2147483646.
    if (serializedFileIndex == -1 || highestPathID < 0 || start > kLargestInstanceID || highestPathID > (kLargestInstanceID - start) / 2)
        return false;
    // An ID mapped above the highest one (SetMapping, or a lowered highest ID) would be
    // handed out twice.
    const IDMap::const_iterator above = m_IDToReference.lower_bound(static_cast<InstanceID>(start));
    // The entries are sorted, so checking the first mapped ID at or after start is enough: if it
    // lies past the range's end, so do the rest.
    return above == m_IDToReference.end() || above->first > start + 2 * highestPathID;
}

bool InstanceIDRemapper::ReserveRange(int64_t highestPathID, int32_t serializedFileIndex, InstanceID& rangeStart, InstanceID& rangeEnd)
{
    if (!CanReserveRange(highestPathID, serializedFileIndex))
    {
        MORIX_LOG_ERROR("Cannot reserve instance IDs for path IDs 0 to %lld of file %d after instance ID %d",
                        static_cast<long long>(highestPathID), serializedFileIndex, m_HighestInstanceID);
        // A refused request also ends a range that was active before it.
        ClearRange();
        rangeStart = 0;
        rangeEnd = 0;
        return false;
    }
    // With highest ID 10 and highest path ID 4, the range runs from 12 to 20.
    const int64_t start = CountingBase(m_HighestInstanceID) + 2;
    const int64_t end = start + 2 * highestPathID;
    m_RangeStart = static_cast<InstanceID>(start);
    m_RangeEnd = static_cast<InstanceID>(end);
    m_RangeFile = serializedFileIndex;
    // Later IDs are counted from the range's end, 22 being the next in that example. ClearRange
    // leaves this value alone, which is what keeps the range's IDs from being reused.
    m_HighestInstanceID = m_RangeEnd;
    rangeStart = m_RangeStart;
    rangeEnd = m_RangeEnd;
    return true;
}

void InstanceIDRemapper::ClearRange()
{
    m_RangeStart = 0;
    m_RangeEnd = 0;
    m_RangeFile = -1;
}
} // namespace morix
