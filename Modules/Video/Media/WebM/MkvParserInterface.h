#pragma once
// The part of libwebm's mkvparser that the video module calls. Debian's libwebm-dev ships the
// library (libwebm.so, which exports mkvparser) but only the headers of its newer callback
// parser, so the few declarations used here are written out, matching the library's own: the
// reader interface the parser reads through (two virtual calls, then its destructor), the EBML
// header record (seven fields, 56 bytes), and the accessors of the segment, its tracks,
// clusters, blocks and cues that the WebM source calls. The library makes and owns every
// object but the header and the reader: only pointers to them are held here, and only what is
// declared here may be used.

namespace mkvparser
{
class IMkvReader
{
public:
    // 0 when exactly len bytes at pos were copied into buf; negative on failure.
    virtual int Read(long long pos, long len, unsigned char* buf) = 0;
    // 0 with the total and available byte counts (either may be null); negative on failure.
    virtual int Length(long long* total, long long* available) = 0;

protected:
    virtual ~IMkvReader() {}
};

struct EBMLHeader
{
    EBMLHeader();
    ~EBMLHeader();
    long long m_version;
    long long m_readVersion;
    long long m_maxIdLength;
    long long m_maxSizeLength;
    char* m_docType;
    long long m_docTypeVersion;
    long long m_docTypeReadVersion;

    // 0 and pos past the header on success; negative on failure, positive when more bytes
    // are needed.
    long long Parse(IMkvReader* reader, long long& pos);
    void Init();
};

class Segment;
class Cluster;
class Cues;
class CuePoint;
class Block;
class Track;
class Tracks;
class SegmentInfo;

// An entry of a cluster: a simple block, a block group or the end-of-stream entry. The
// virtual calls follow the library's slots: destructor, GetBlock, GetKind.
class BlockEntry
{
public:
    enum Kind
    {
        kBlockEOS,
        kBlockSimple,
        kBlockGroup
    };
    virtual ~BlockEntry();
    virtual const Block* GetBlock() const = 0;
    virtual Kind GetKind() const = 0;
    bool EOS() const { return GetKind() == kBlockEOS; }
    const Cluster* GetCluster() const;
    long GetIndex() const;

private:
    BlockEntry() = delete;
};

// Not polymorphic: the two public members lead the record, the position and size of the
// block's data (after its element header) in the file.
class Block
{
public:
    const long long m_start;
    const long long m_size;

    struct Frame
    {
        long long pos;
        long len;
        long Read(IMkvReader* reader, unsigned char* buffer) const;
    };
    long long GetTrackNumber() const;
    // Nanoseconds from the segment's start.
    long long GetTime(const Cluster* cluster) const;
    bool IsKey() const;
    int GetFrameCount() const;
    const Frame& GetFrame(int index) const;

private:
    Block() = delete;
};

class Cluster
{
public:
    // 0 with the first entry (null when the cluster is empty); negative on failure.
    long GetFirst(const BlockEntry*& first) const;
    // 0 with the entry after current (null at the cluster's end); negative on failure.
    long GetNext(const BlockEntry* current, const BlockEntry*& next) const;
    // The segment's end-of-stream cluster.
    bool EOS() const;

private:
    Cluster() = delete;
};

class Track
{
public:
    enum Type
    {
        kVideo = 1,
        kAudio = 2
    };
    long GetType() const;
    long long GetNumber() const;
    const char* GetCodecId() const;
    const char* GetLanguage() const;
    const unsigned char* GetCodecPrivate(unsigned long& size) const;
    unsigned long long GetDefaultDuration() const;
    // 0 with the track's first usable entry (a key frame for video; the end-of-stream entry when
    // there is none); negative on failure.
    long GetFirst(const BlockEntry*& first) const;

private:
    Track() = delete;
};

class VideoTrack : public Track
{
public:
    long long GetWidth() const;
    long long GetHeight() const;
    long long GetDisplayWidth() const;
    long long GetDisplayHeight() const;
    double GetFrameRate() const;
};

class AudioTrack : public Track
{
public:
    double GetSamplingRate() const;
    long long GetChannels() const;
};

class Tracks
{
public:
    unsigned long GetTracksCount() const;
    const Track* GetTrackByIndex(unsigned long index) const;

private:
    Tracks() = delete;
};

class SegmentInfo
{
public:
    // Nanoseconds; negative when the file states none.
    long long GetDuration() const;

private:
    SegmentInfo() = delete;
};

class CuePoint
{
public:
    struct TrackPosition
    {
        long long m_track;
        long long m_pos;
        long long m_block;
    };
    long long GetTime(const Segment* segment) const;

private:
    CuePoint() = delete;
};

class Cues
{
public:
    bool LoadCuePoint() const;
    bool DoneParsing() const;
    const CuePoint* GetLast() const;
    bool Find(long long time_ns, const Track* track, const CuePoint*& point, const CuePoint::TrackPosition*& position) const;
    const BlockEntry* GetBlock(const CuePoint* point, const CuePoint::TrackPosition* position) const;

private:
    Cues() = delete;
};

class Segment
{
public:
    // 0 with a new segment (freed with delete) when the segment element starts at or after pos.
    static long long CreateInstance(IMkvReader* reader, long long pos, Segment*& segment);
    ~Segment();
    // Parses the segment's headers and every cluster; 0 on success.
    long Load();
    // 0 while clusters remain to be loaded, with the position and size of the next.
    long LoadCluster(long long& pos, long& size);
    const SegmentInfo* GetInfo() const;
    const Tracks* GetTracks() const;
    const Cues* GetCues() const;
    const Cluster* GetFirst() const;
    // The end-of-stream cluster after the last.
    const Cluster* GetNext(const Cluster* current);

private:
    Segment() = delete;
};
} // namespace mkvparser
