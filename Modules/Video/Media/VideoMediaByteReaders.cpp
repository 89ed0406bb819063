/*
 * Supplies bytes by position from a file range or from a downloaded body, and adapts either to
 * mkvparser. OpenSource picks the reader from the path, hands its ownership to the adapter and
 * opens it. From then on the parser's Read and Length calls go to that reader, with positions
 * relative to the start of the range. The file reader fetches bytes on demand, while the URL
 * reader downloads once in Open and afterwards serves memory. The installed downloader is shared
 * by all URL readers.
 */
#include "Modules/Video/Media/VideoMediaByteReaders.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ScopedFile.h"

namespace morix
{
namespace
{
bool NoDownloader(const char* url, VideoUrlDownload&)
{
    MORIX_LOG_ERROR("Cannot download %s: no web request transport is installed", url);
    return false;
}

constinit VideoUrlDownloader s_Downloader = &NoDownloader;
} // namespace

bool IsVideoUrlPath(const char* path)
{
    if (path == nullptr || !IsAsciiLetter(path[0]))
        return false;
    size_t i = 1;
    while (IsAsciiLetter(path[i]))
        ++i;
    return std::strncmp(path + i, "://", 3) == 0;
}

// Null restores the default, so s_Downloader always holds a function and Open can call it
// unchecked.
void SetVideoUrlDownloader(VideoUrlDownloader downloader) { s_Downloader = downloader != nullptr ? downloader : &NoDownloader; }

VideoMediaFileReader::VideoMediaFileReader() = default;

VideoMediaFileReader::~VideoMediaFileReader() { Close(); }

void VideoMediaFileReader::Close()
{
    MORIX_DELETE(m_File, kMemVideo);
    m_File = nullptr;
}

// The old file is closed and the range zeroed first, so a reader can be reopened, and a failed
// open leaves a size of 0 from which nothing can be read.
bool VideoMediaFileReader::Open(const char* path, uint64_t offset, uint64_t size)
{
    Close();
    m_Size = 0;
    m_Offset = 0;
    m_Position = 0;
    m_File = MORIX_NEW(ScopedFile, kMemVideo);
    if (m_File == nullptr || path == nullptr)
        return false;
    if (!m_File->Open(ResolveFileSystemPath(String(path)), kVfsOpenRead, ScopedFile::kOpenNoRetry))
    {
        Close();
        return false;
    }
    const uint64_t length = m_File->GetFileLength();
    // A range starting past the end would make the remaining size wrap.
    if (offset > length)
    {
        Close();
        return false;
    }
    m_Offset = offset;
    // With a file of 1000 bytes and an offset of 200, a size of 0 gives 800. An explicit size is
    // kept as given, even if it reaches past the file's end.
    m_Size = size == 0 ? length - offset : size;
    return Seek(0);
}

// The file's position follows every read, ReadAt's too.
uint64_t VideoMediaFileReader::Read(uint64_t count, void* destination) { return ReadAt(m_Position, count, destination); }

uint64_t VideoMediaFileReader::ReadAt(uint64_t position, uint64_t count, void* destination)
{
    if (m_File == nullptr || destination == nullptr || position >= m_Size)
        return 0;
    // The position is already known to be below m_Size, so the subtraction cannot wrap. In a range
    // of 800 bytes, asking for 300 at position 700 gives 100.
    const uint64_t wanted = std::min(count, m_Size - position);
    // The stored range may claim more than the file holds (a damaged clip): the file's end
    // shortens the read.
    if (m_Offset + position < m_Offset)
        return 0;
    const uint64_t read = m_File->ReadAt(m_Offset + position, destination, wanted);
    m_Position = position + read;
    return read;
}

// Any position is accepted, even one past the range; the next read there returns 0.
bool VideoMediaFileReader::Seek(uint64_t position)
{
    m_Position = position;
    return true;
}

uint64_t VideoMediaFileReader::GetPosition() const { return m_File != nullptr ? m_Position : 0; }

// The whole resource is fetched even when only a range is wanted; TakeDownload then cuts the range
// out.
bool VideoMediaUrlReader::Open(const char* url, uint64_t offset, uint64_t size)
{
    m_Position = 0;
    m_Content.ReleaseStorage();
    if (url == nullptr)
        return false;
    VideoUrlDownload download;
    if (!s_Downloader(url, download))
        return false;
    // The branches after a refusal test the same conditions in the same order as TakeDownload, so
    // the logged reason is the one that caused it.
    if (TakeDownload(download, offset, size))
        return true;
    // The downloader logs the network errors; what the response itself makes unusable here.
    if (!download.finished)
        MORIX_LOG_ERROR("Cannot download %s: the request did not finish", url);
    else if (download.networkError)
        return false;
    else if (download.httpStatus >= 400)
        MORIX_LOG_ERROR("Cannot download %s: HTTP status %lld", url, static_cast<long long>(download.httpStatus));
    else if (download.statedLength >= 0 && uint64_t(download.body.size()) < uint64_t(download.statedLength))
        MORIX_LOG_ERROR("Cannot download %s: %llu bytes of the stated %lld arrived", url,
                        static_cast<unsigned long long>(download.body.size()), static_cast<long long>(download.statedLength));
    else
        MORIX_LOG_ERROR("Cannot download %s: no bytes from offset %llu", url, static_cast<unsigned long long>(offset));
    return false;
}

bool VideoMediaUrlReader::TakeDownload(const VideoUrlDownload& download, uint64_t offset, uint64_t size)
{
    m_Position = 0;
    m_Content.ReleaseStorage();
    // A failed, refused or cut transfer is not the video: its body must not reach the demuxer.
    if (!download.finished || download.networkError || download.httpStatus >= 400)
        return false;
    const uint64_t total = download.body.size();
    // A stated length of -1 means none was given, so the check for a cut transfer is skipped.
    if (download.statedLength >= 0 && total < static_cast<uint64_t>(download.statedLength))
        return false;
    // For a body of 1000 bytes, offset 900 with size 300 keeps the last 100 bytes. Offset 1200 is
    // clamped to 1000, which leaves a count of 0 and fails.
    const uint64_t start = std::min(offset, total);
    const uint64_t count = size == 0 ? total - start : std::min(size, total - start);
    if (count == 0)
        return false;
    m_Content.assign(download.body.data() + start, download.body.data() + start + count);
    return m_Content.size() == count;
}

// This class's ReadAt leaves m_Position alone, unlike the file reader's, so the advance is made
// here.
uint64_t VideoMediaUrlReader::Read(uint64_t count, void* destination)
{
    const uint64_t read = ReadAt(m_Position, count, destination);
    m_Position += read;
    return read;
}

uint64_t VideoMediaUrlReader::ReadAt(uint64_t position, uint64_t count, void* destination)
{
    if (destination == nullptr || position >= m_Content.size())
        return 0;
    const uint64_t read = std::min(count, m_Content.size() - position);
    std::memcpy(destination, m_Content.data() + position, read);
    return read;
}

bool VideoMediaUrlReader::Seek(uint64_t position)
{
    m_Position = position;
    return true;
}

VideoMediaMkvReader::~VideoMediaMkvReader() { SetSource(nullptr); }

// Takes ownership and destroys the previous reader. The reader must have been allocated under
// kMemVideo, because it is destroyed through its virtual destructor and its memory is then freed
// under that label.
void VideoMediaMkvReader::SetSource(VideoMediaByteReader* source)
{
    if (m_Source != nullptr)
    {
        m_Source->~VideoMediaByteReader();
        MORIX_FREE(kMemVideo, m_Source);
    }
    m_Source = source;
}

bool VideoMediaMkvReader::OpenSource(const char* path, uint64_t offset, uint64_t size)
{
    if (path == nullptr)
        return false;
    VideoMediaByteReader* reader = nullptr;
    // "file:" URLs also match the URL pattern, so they are excluded here and go to the file reader
    // with their prefix intact.
    if (IsVideoUrlPath(path) && !HasPrefixIgnoreCase(path, "file:"))
        reader = MORIX_NEW(VideoMediaUrlReader, kMemVideo);
    else
        reader = MORIX_NEW(VideoMediaFileReader, kMemVideo);
    // The reader is installed before it is opened, so it stays owned by the adapter even when Open
    // fails.
    SetSource(reader);
    return reader != nullptr && reader->Open(path, offset, size);
}

int VideoMediaMkvReader::Read(long long position, long length, unsigned char* buffer)
{
    if (m_Source == nullptr || position < 0 || length < 0)
        return -1;
    if (length == 0)
        return 0;
    const uint64_t read = m_Source->ReadAt(static_cast<uint64_t>(position), static_cast<uint64_t>(length), buffer);
    // A short read counts as failure: if 100 bytes are asked for and 60 arrive, the result is -1,
    // although the buffer has been partly written.
    return read == static_cast<uint64_t>(length) ? 0 : -1;
}

int VideoMediaMkvReader::Length(long long* total, long long* available)
{
    if (m_Source == nullptr)
        return -1;
    // The clamp keeps a size above INT64_MAX from turning negative in the signed result.
    const long long size = static_cast<long long>(std::min<uint64_t>(m_Source->GetSize(), INT64_MAX));
    if (total != nullptr)
        *total = size;
    if (available != nullptr)
        *available = size;
    return 0;
}
} // namespace morix
