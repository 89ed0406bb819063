#pragma once
// The part of libwebm's mkvparser that the video module calls. Debian's libwebm-dev ships the
// library (libwebm.so, which exports mkvparser) but only the headers of its newer callback
// parser, so the few declarations used here are written out, matching the library's own: the
// reader interface the parser reads through (two virtual calls, then its destructor), the EBML
// header record (seven fields, 56 bytes) and the segment's creation, load and destruction.
// Only what is declared here may be used; a class's other members are not known to this tree.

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

class Segment
{
public:
    // 0 with a new segment (freed with delete) when the segment element starts at or after pos.
    static long long CreateInstance(IMkvReader* reader, long long pos, Segment*& segment);
    ~Segment();
    // Parses the segment's headers and every cluster; 0 on success.
    long Load();

private:
    Segment() = delete;
};
} // namespace mkvparser
