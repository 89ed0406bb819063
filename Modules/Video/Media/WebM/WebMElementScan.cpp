/*
 * Finds its answers by hopping from one EBML element header to the next: a Walker reads a header,
 * and the caller either descends into the element's data or jumps to dataStart + dataSize for the
 * next sibling. The end of a parent is passed down as the limit for its children, so a child that
 * claims to reach past its parent is refused. The alpha mode search starts at byte 0 and goes down
 * through segment, tracks and track entry, while the block addition search starts where an already
 * parsed block ends. Both build their own Walker per call and keep nothing between calls.
 */
#include "Modules/Video/Media/WebM/WebMElementScan.h"

#include "Modules/Video/Media/WebM/MkvParserInterface.h"

namespace morix
{
namespace
{
// IDs are written with their length marker bits left in, the form ReadHeader produces: 0xAE is a
// one-byte ID, 0x53C0 a two-byte one.
constexpr uint32_t kIdEbmlHeader = 0x1A45DFA3;
constexpr uint32_t kIdSegment = 0x18538067;
constexpr uint32_t kIdCluster = 0x1F43B675;
constexpr uint32_t kIdTracks = 0x1654AE6B;
constexpr uint32_t kIdTrackEntry = 0xAE;
constexpr uint32_t kIdTrackNumber = 0xD7;
constexpr uint32_t kIdVideo = 0xE0;
constexpr uint32_t kIdAlphaMode = 0x53C0;
constexpr uint32_t kIdBlockAdditions = 0x75A1;
constexpr uint32_t kIdBlockMore = 0xA6;
constexpr uint32_t kIdBlockAdditional = 0xA5;
// A header walk gives up after this many elements: a hostile file of tiny elements ends early.
constexpr int kMaximumElements = 4096;
// Negative, so a plain dataSize < 0 test catches an unknown size wherever an end must be computed
// from it.
constexpr int64_t kUnknownSize = -1;

struct Element
{
    uint32_t id = 0;
    int64_t dataStart = 0;
    // kUnknownSize for an element of unknown size (only the segment and clusters may be).
    int64_t dataSize = 0;
};

class Walker
{
public:
    // If the reader cannot give a length, m_Length stays 0 and every ReadHeader fails, which the
    // searches treat as nothing found. A negative total falls back to the bytes available.
    explicit Walker(mkvparser::IMkvReader& reader) : m_Reader(reader)
    {
        long long total = 0, available = 0;
        if (reader.Length(&total, &available) == 0)
            m_Length = total >= 0 ? total : available;
    }

    int64_t Length() const { return m_Length; }

    // The element header at position, its data start within the file and its size within
    // limit (the parent's end); false for anything malformed or beyond them.
    bool ReadHeader(int64_t position, int64_t limit, Element& element)
    {
        // A parent's end may lie beyond the file, so the file's length has the last word.
        if (limit > m_Length)
            limit = m_Length;
        uint8_t first = 0;
        // A zero first byte is refused before the bit count below, because __builtin_clz is
        // undefined for 0.
        if (position < 0 || position >= limit || !ReadByte(position, first) || first == 0)
            return false;
        // The leading zero bits of the first byte give the ID's length. Counted in 32 bits, 0xAE
        // has 24, so the length is 1; 0x1A has 27, so it is 4. More than 4 is no valid ID.
        const int idLength = __builtin_clz(static_cast<uint32_t>(first)) - 23;
        if (idLength > 4 || position + idLength > limit)
            return false;
        uint32_t id = first;
        for (int i = 1; i < idLength; ++i)
        {
            uint8_t next = 0;
            if (!ReadByte(position + i, next))
                return false;
            id = (id << 8) | next;
        }
        position += idLength;
        uint8_t sizeFirst = 0;
        if (position >= limit || !ReadByte(position, sizeFirst) || sizeFirst == 0)
            return false;
        // Same count as for the ID, but a size may take all 8 bytes: 0x01 has 31 leading zeros,
        // giving 8.
        const int sizeLength = __builtin_clz(static_cast<uint32_t>(sizeFirst)) - 23;
        if (position + sizeLength > limit)
            return false;
        // Unlike an ID, a size drops its marker bit. For the bytes 0x40 0x02 the length is 2, the
        // mask 0x3F leaves 0, and the next byte makes the size 2. With a length of 8 the mask is
        // 0, so allOnes starts out true and the remaining seven bytes decide.
        uint64_t size = sizeFirst & (0xFFu >> sizeLength);
        bool allOnes = size == (0xFFu >> sizeLength);
        for (int i = 1; i < sizeLength; ++i)
        {
            uint8_t next = 0;
            if (!ReadByte(position + i, next))
                return false;
            allOnes = allOnes && next == 0xFF;
            size = (size << 8) | next;
        }
        element.id = id;
        element.dataStart = position + sizeLength;
        // All value bits set means an unknown size. This is tested before the bounds, which that
        // bit pattern read as a number would normally fail. The subtraction cannot go negative,
        // since dataStart was checked against limit above.
        if (allOnes)
            element.dataSize = kUnknownSize;
        else if (size > static_cast<uint64_t>(limit - element.dataStart))
            return false;
        else
            element.dataSize = static_cast<int64_t>(size);
        return true;
    }

    // An unsigned integer element's value (at most 8 bytes).
    bool ReadUnsigned(const Element& element, uint64_t& value)
    {
        // An unknown size is refused. An element of size 0 succeeds with the value 0; otherwise
        // the bytes are big-endian, so 0x01 0x00 reads as 256.
        if (element.dataSize < 0 || element.dataSize > 8)
            return false;
        value = 0;
        for (int64_t i = 0; i < element.dataSize; ++i)
        {
            uint8_t next = 0;
            if (!ReadByte(element.dataStart + i, next))
                return false;
            value = (value << 8) | next;
        }
        return true;
    }

private:
    bool ReadByte(int64_t position, uint8_t& value) { return m_Reader.Read(position, 1, &value) == 0; }

    mkvparser::IMkvReader& m_Reader;
    int64_t m_Length = 0;
};

// The alpha mode of one track entry when its number is trackNumber; -1 for another track.
int64_t TrackEntryAlphaMode(Walker& walker, const Element& entry, int64_t trackNumber)
{
    // The track number and the video settings can come in either order, so both are collected and
    // the number is compared only at the end. An entry without a number keeps -1.
    const int64_t end = entry.dataStart + entry.dataSize;
    int64_t number = -1;
    int64_t alphaMode = 0;
    int count = 0;
    for (int64_t position = entry.dataStart; position < end && count < kMaximumElements; ++count)
    {
        Element child;
        // A damaged child ends the walk, but what was read before it still counts.
        if (!walker.ReadHeader(position, end, child) || child.dataSize < 0)
            break;
        uint64_t value = 0;
        if (child.id == kIdTrackNumber && walker.ReadUnsigned(child, value))
            number = static_cast<int64_t>(value);
        else if (child.id == kIdVideo)
        {
            const int64_t videoEnd = child.dataStart + child.dataSize;
            // Shares count with the outer loop, so nested settings use up the same element budget
            // instead of multiplying it.
            for (int64_t inner = child.dataStart; inner < videoEnd && count < kMaximumElements; ++count)
            {
                Element setting;
                if (!walker.ReadHeader(inner, videoEnd, setting) || setting.dataSize < 0)
                    break;
                if (setting.id == kIdAlphaMode && walker.ReadUnsigned(setting, value))
                    alphaMode = static_cast<int64_t>(value);
                inner = setting.dataStart + setting.dataSize;
            }
        }
        // Each header takes at least two bytes, so the position moves forward even past an empty
        // element.
        position = child.dataStart + child.dataSize;
    }
    return number == trackNumber ? alphaMode : -1;
}
} // namespace

int64_t WebMReadTrackAlphaMode(mkvparser::IMkvReader& reader, int64_t trackNumber)
{
    Walker walker(reader);
    Element header;
    // The file must open with an EBML header of known size, since the segment is looked for right
    // behind it.
    if (!walker.ReadHeader(0, walker.Length(), header) || header.id != kIdEbmlHeader || header.dataSize < 0)
        return 0;
    Element segment;
    if (!walker.ReadHeader(header.dataStart + header.dataSize, walker.Length(), segment) || segment.id != kIdSegment)
        return 0;
    // A segment of unknown size is taken to run to the end of the file.
    const int64_t segmentEnd = segment.dataSize < 0 ? walker.Length() : segment.dataStart + segment.dataSize;
    int count = 0;
    // The track headers come before the first cluster.
    for (int64_t position = segment.dataStart; position < segmentEnd && count < kMaximumElements; ++count)
    {
        Element child;
        // Reaching a cluster ends the search with 0, which keeps the walk out of the media data.
        // So does a child of unknown size, as its end cannot be computed.
        if (!walker.ReadHeader(position, segmentEnd, child) || child.dataSize < 0 || child.id == kIdCluster)
            return 0;
        if (child.id == kIdTracks)
        {
            const int64_t tracksEnd = child.dataStart + child.dataSize;
            for (int64_t inner = child.dataStart; inner < tracksEnd && count < kMaximumElements; ++count)
            {
                Element entry;
                if (!walker.ReadHeader(inner, tracksEnd, entry) || entry.dataSize < 0)
                    return 0;
                // A result of -1 means another track's entry, so the walk goes on; 0 is a real
                // answer and ends it.
                if (entry.id == kIdTrackEntry)
                    if (const int64_t mode = TrackEntryAlphaMode(walker, entry, trackNumber); mode >= 0)
                        return mode;
                inner = entry.dataStart + entry.dataSize;
            }
            // Only the first tracks element is consulted; a track number not found in it gives 0.
            return 0;
        }
        position = child.dataStart + child.dataSize;
    }
    return 0;
}

int WebMReadBlockAddition(mkvparser::IMkvReader& reader, const mkvparser::Block& block, dynamic_array<uint8_t>& data)
{
    data.resize(0);
    Walker walker(reader);
    const int64_t blockEnd = block.m_start + block.m_size;
    // The library's block record must span its frames, or its layout is not the one declared.
    const int frames = block.GetFrameCount();
    if (frames <= 0 || block.m_start < 0 || block.m_size <= 0 || blockEnd > walker.Length())
        return 0;
    const mkvparser::Block::Frame& last = block.GetFrame(frames - 1);
    if (last.pos + last.len != blockEnd)
        return 0;
    // The block group's other children follow the block; anything that is not one of them
    // (the next block, group or cluster) ends the group.
    int64_t position = blockEnd;
    // Bounds the siblings skipped before giving up, so a long run of small elements cannot hold up
    // a frame's read.
    for (int count = 0; count < 16; ++count)
    {
        Element sibling;
        // The group's own end is not known here, so the limit is the file's length and the sibling
        // IDs below decide where the group stops.
        if (!walker.ReadHeader(position, walker.Length(), sibling))
            return 0;
        switch (sibling.id)
        {
            case kIdBlockAdditions: break;
            case 0x9B:   // BlockDuration
            case 0xFA:   // ReferencePriority
            case 0xFB:   // ReferenceBlock
            case 0xFD:   // ReferenceVirtual
            case 0xA2:   // BlockVirtual
            case 0xA4:   // CodecState
            case 0x75A2: // DiscardPadding
            case 0x8E:   // Slices
            case 0xC8:   // ReferenceFrame
            case 0xEC:   // Void
            case 0xBF:   // CRC-32
                // Without a size there is no way to step over the sibling, so the search ends as
                // if there were no addition.
                if (sibling.dataSize < 0)
                    return 0;
                position = sibling.dataStart + sibling.dataSize;
                continue;
            default: return 0;
        }
        // From here on the additions element itself has been found, so a broken size counts as
        // damage (-1) and no longer as absence (0).
        if (sibling.dataSize < 0)
            return -1;
        const int64_t additionsEnd = sibling.dataStart + sibling.dataSize;
        for (int64_t more = sibling.dataStart; more < additionsEnd;)
        {
            Element entry;
            if (!walker.ReadHeader(more, additionsEnd, entry) || entry.dataSize < 0)
                return -1;
            if (entry.id == kIdBlockMore)
            {
                const int64_t moreEnd = entry.dataStart + entry.dataSize;
                for (int64_t inner = entry.dataStart; inner < moreEnd;)
                {
                    Element field;
                    if (!walker.ReadHeader(inner, moreEnd, field) || field.dataSize < 0)
                        return -1;
                    if (field.id == kIdBlockAdditional)
                    {
                        // An empty addition counts as none, not as damage, and data stays empty.
                        if (field.dataSize == 0)
                            return 0;
                        // The size is already bounded by the enclosing elements and the file. The
                        // check after the resize catches a buffer that did not grow.
                        data.resize_uninitialized(static_cast<size_t>(field.dataSize));
                        if (data.size() != static_cast<size_t>(field.dataSize) ||
                            reader.Read(field.dataStart, static_cast<long>(field.dataSize), data.data()) != 0)
                        {
                            // Leaves no partly read bytes behind for the caller to take as an
                            // alpha picture.
                            data.resize(0);
                            return -1;
                        }
                        return 1;
                    }
                    inner = field.dataStart + field.dataSize;
                }
            }
            more = entry.dataStart + entry.dataSize;
        }
        // An additions element with no additional data in it also counts as none.
        return 0;
    }
    return 0;
}
} // namespace morix
