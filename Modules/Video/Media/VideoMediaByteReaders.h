#pragma once
// The byte sources a media source reads by position: a range of a local file (clips stored in
// the player's data files are such ranges), a downloaded URL held whole in memory, and the
// adapter that presents either to mkvparser.
//
// A path is a URL when one or more ASCII letters are followed by "://"; a URL that does not
// start with "file:" (ASCII case ignored) is downloaded, every other path is read as a file.
//
// Sound behaviours beyond the plain rules: a file range whose offset lies beyond the file fails
// to open, a read at a position past the range reads nothing; a download that ended in a network
// error, an HTTP status of 400 or above, or a body shorter than its stated length fails to open
// rather than handing an error page to the demuxer.
//
// Readers are used by one thread at a time (the decode worker driving the source); no lock.
// The URL reader blocks its thread until the download has finished.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/Video/Media/WebM/MkvParserInterface.h"

namespace morix
{
class ScopedFile;

class VideoMediaByteReader
{
public:
    virtual ~VideoMediaByteReader() = default;
    // size 0: to the end.
    virtual bool Open(const char* path, uint64_t offset, uint64_t size) = 0;
    // At the current position, which advances by what was read.
    virtual uint64_t Read(uint64_t count, void* destination) = 0;
    // position is relative to the range's offset.
    virtual uint64_t ReadAt(uint64_t position, uint64_t count, void* destination) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoMediaFileReader final : public VideoMediaByteReader
{
public:
    VideoMediaFileReader();
    ~VideoMediaFileReader() override;

    bool Open(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t count, void* destination) override;
    // min(count, size - position) bytes at file position offset + position.
    uint64_t ReadAt(uint64_t position, uint64_t count, void* destination) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override;

private:
    void Close();

    ScopedFile* m_File = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_Offset = 0;
    uint64_t m_Position = 0;
};

// How a download ended, as the URL reader takes it.
struct VideoUrlDownload
{
    // False when the wait ended without the request finishing (aborted, or the worker asked
    // to quit).
    bool finished = false;
    bool networkError = false;
    int64_t httpStatus = 0;
    // The length the response stated; -1 when it stated none.
    int64_t statedLength = -1;
    dynamic_array<uint8_t> body{kMemVideo};
};

// Fetches the whole resource into the record, blocking the calling thread; false when no
// download could be made. The video module's initialisation installs one on the web requests
// (VideoUrlDownloads.h); without one every URL fails to open (logged). A download the reader
// refuses is logged with its reason.
using VideoUrlDownloader = bool (*)(const char* url, VideoUrlDownload& download);
void SetVideoUrlDownloader(VideoUrlDownloader downloader);

class VideoMediaUrlReader final : public VideoMediaByteReader
{
public:
    VideoMediaUrlReader() = default;

    bool Open(const char* url, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t count, void* destination) override;
    uint64_t ReadAt(uint64_t position, uint64_t count, void* destination) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Content.size(); }
    uint64_t GetPosition() const override { return m_Position; }

    // The content the finished download gives: min(size, total - start) bytes from start =
    // min(offset, total), or all of them for a size of 0; false (no content) for a failed or
    // cut download and for an empty content.
    bool TakeDownload(const VideoUrlDownload& download, uint64_t offset, uint64_t size);

private:
    dynamic_array<uint8_t> m_Content{kMemVideo};
    uint64_t m_Position = 0;
};

// mkvparser's view of a byte source.
class VideoMediaMkvReader final : public mkvparser::IMkvReader
{
public:
    VideoMediaMkvReader() = default;
    ~VideoMediaMkvReader() override;
    VideoMediaMkvReader(const VideoMediaMkvReader&) = delete;
    VideoMediaMkvReader& operator=(const VideoMediaMkvReader&) = delete;

    // A URL reader for URLs other than "file:" ones, a file reader for everything else; the
    // new reader's Open result.
    bool OpenSource(const char* path, uint64_t offset, uint64_t size);
    // Takes an opened reader (tests and other byte sources).
    void SetSource(VideoMediaByteReader* source);
    VideoMediaByteReader* GetSource() const { return m_Source; }

    // -1 without a source or for a negative position or length; 0 for a length of 0; 0 when
    // exactly length bytes came back, else -1.
    int Read(long long position, long length, unsigned char* buffer) override;
    // The source's size as total and available; -1 without a source.
    int Length(long long* total, long long* available) override;

private:
    VideoMediaByteReader* m_Source = nullptr;
};

// True when the text starts with one or more ASCII letters followed by "://".
bool IsVideoUrlPath(const char* path);
} // namespace morix
