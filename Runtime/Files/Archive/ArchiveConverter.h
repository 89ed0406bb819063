#pragma once
// Turns an archive that arrives piece by piece (a download, a byte array, a stream that
// cannot be read in place) into an archive file that can be read at random positions, while
// it arrives. A source already in the wanted form (every block non-streamed and of the
// wanted kind) is copied byte for byte; any other is rewritten as a "MorixFS" archive with
// its block information at the end, in chunked blocks of the wanted kind (kind 0: one
// streamed stored block), every node kept at its offset, size and flags.
//
// The bytes fed go into a pipe (StreamingFileData) that an ArchiveReader reads through; the
// work runs inside Feed and Finish on the feeding thread, or, threaded, on a worker thread
// of the converter's own, which the first Feed starts. Once the pipe is bounded (the output
// has begun) a threaded feeder waits while the worker lags.
//
//     MyOwner owner;                        // begins the output in OnArchiveHeaderReady
//     ArchiveConverter converter(&owner, true);
//     while (...) converter.Feed(bytes, count);
//     uint32_t crc = 0;
//     converter.Finish(&crc);
//
// The owner is told when the source's header has been read (that is where the output must
// be begun, BeginOutput) and when its directory is known; either answer false fails the
// conversion. Both run on the processing thread: the worker when threaded.
//
// Threads: one feeding thread calls Feed and Finish (and destroys the converter); the owner's
// callbacks run on the processing thread; GetProgress, GetProcessedSize, GetSourceTotalSize
// and SetThreadPriority may be called from any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Compression/Compression.h"

namespace morix
{
class ArchiveConverter;
class ArchiveReader;
class ArchiveWriter;
class MemoryFileStream;
class StreamingFileData;
class VfsFile;

class ArchiveConverterOwner
{
public:
    virtual ~ArchiveConverterOwner();
    // The source's header and block list are read; the place to call BeginOutput.
    virtual bool OnArchiveHeaderReady(ArchiveConverter& converter, ArchiveReader& source) = 0;
    // The source's directory is known (at once after the header for every container but
    // "MorixWeb", whose directory comes out of its decoded data).
    virtual bool OnArchiveDirectoryReady(ArchiveConverter& converter, ArchiveReader& source) = 0;
};

enum ArchiveConverterResult : int32_t
{
    kArchiveConverterFailed = -1,
    kArchiveConverterDone = 0,
    kArchiveConverterNeedsInput = 1,
};

class ArchiveConverter
{
public:
    // The copy buffer of copy mode.
    static constexpr uint64_t kCopyPieceSize = 65536;
    // The most of the pipe's start that is searched for the source's header.
    static constexpr uint64_t kLargestHeaderProbe = 65536;

    ArchiveConverter(ArchiveConverterOwner* owner, bool threaded);
    // Stops the worker and closes what is open; a partly written output stays on disk.
    ~ArchiveConverter();
    ArchiveConverter(const ArchiveConverter&) = delete;
    ArchiveConverter& operator=(const ArchiveConverter&) = delete;

    // 0: taken (unthreaded: and all work the bytes allow is done); 1: taken, more input is
    // needed (unthreaded only); -1: the conversion failed.
    int32_t Feed(const void* bytes, uint64_t count);
    // Opens the output: the copy or the conversion (see above). False when an output exists,
    // the header is not read yet, or the output cannot be opened.
    bool BeginOutput(const char* path, CompressionType compression, uint32_t chunkSize);
    // Ends the input, waits for the worker, writes the rest and closes the output. The CRC
    // (may be null) is 0: the output's block information is written last, where the archive
    // writer keeps no CRC. False when the source had not wholly arrived or anything failed.
    bool Finish(uint32_t* crc);

    bool NeedsConversion(CompressionType compression) const;
    bool IsHeaderRead() const { return m_HeaderRead.load(std::memory_order_acquire); }
    // Once the header is read; else null.
    const ArchiveBlockInfo* GetBlockInfo() const;
    // Once the directory is known; else null.
    const ArchiveDirectory* GetDirectory() const;
    // The source header's total size once read, else 0.
    uint64_t GetSourceTotalSize() const { return m_SourceTotalSize.load(std::memory_order_acquire); }
    // Once the header is read: header, block list, the bytes to move and the directory.
    uint64_t GetOutputSize() const;
    float GetProgress() const;
    uint64_t GetProcessedSize() const { return m_Processed.load(std::memory_order_acquire); }
    uint64_t GetBytesFed() const { return m_BytesFed.load(std::memory_order_acquire); }
    bool IsCopying() const { return m_OutputFile != nullptr; }
    void SetThreadPriority(Thread::PriorityClass priority);

    // The pipe, and the processing passes run so far, for tests of the bounds and the waits.
    StreamingFileData* GetInputPipe() const { return m_Pipe; }
    uint64_t GetPassCount() const { return m_Passes.load(std::memory_order_relaxed); }

private:
    static void* WorkerEntry(void* converter);
    void RunWorker();
    int32_t Process();
    int32_t ReadSourceHeader();
    bool AnnounceDirectory();
    int32_t CopyPass();
    int32_t ConvertPass();
    void StopWorker();
    void WakeWorker();

    ArchiveConverterOwner* m_Owner;
    StreamingFileData* m_Pipe;
    std::atomic<uint64_t> m_BytesFed;
    uint64_t m_InputPosition;
    MemoryFileStream* m_InputStream;
    ArchiveReader* m_Source;
    uint64_t m_RequiredPrefix;
    std::atomic<uint64_t> m_Processed;
    std::atomic<uint64_t> m_Total;
    std::atomic<uint64_t> m_SourceTotalSize;
    std::atomic<bool> m_HeaderRead;
    std::atomic<bool> m_DirectoryAnnounced;
    VfsFile* m_OutputFile;
    ArchiveWriter* m_Writer;
    dynamic_array<uint8_t> m_TransferBuffer;
    uint32_t m_ChunkSize;
    Thread m_Worker;
    bool m_Threaded;
    bool m_WorkerStarted;
    // Set by the first failing pass, by whichever thread runs it; every later pass fails too.
    std::atomic<bool> m_Failed;
    // Set by a feed the worker has not looked at yet; the worker waits for it when a pass
    // made no progress, instead of asking again at once.
    std::atomic<bool> m_InputPending;
    Semaphore m_InputArrived;
    std::atomic<int32_t> m_Priority;
    std::atomic<uint64_t> m_Passes;
};
} // namespace morix
