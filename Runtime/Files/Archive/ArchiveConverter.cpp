/*
 * Takes an archive in pieces as it arrives and writes it to a file, either byte for byte or with
 * its data compressed anew. Feed appends to m_Pipe, and Process, on the caller's thread or on a
 * worker, reads the bytes back through m_InputStream: it opens m_Source from the header, then runs
 * CopyPass or ConvertPass once BeginOutput has chosen one. A pass resumes from m_Processed, gives
 * consumed pipe bytes back and asks for more input when it runs dry. Finish must come last: it
 * ends the input, stops the worker and runs the final pass itself before closing the output.
 */
#include "Runtime/Files/Archive/ArchiveConverter.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Archive/ArchiveByteReader.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Files/Archive/OlderArchiveFormat.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "Runtime/Files/StreamVfsAdapter.h"
#include "Runtime/Files/StreamingFileData.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
namespace
{
// A signature and header are decided within the first 12 bytes at the earliest.
constexpr uint64_t kSmallestHeaderProbe = 12;
constexpr int32_t kOutputCompressionLevel = 1;

uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }
uint64_t Max(uint64_t a, uint64_t b) { return a > b ? a : b; }
} // namespace

ArchiveConverterOwner::~ArchiveConverterOwner() = default;

ArchiveConverter::ArchiveConverter(ArchiveConverterOwner* owner, bool threaded)
    : m_Owner(owner)
    , m_Pipe(MORIX_NEW(StreamingFileData, kMemFile, kMemFile))
    , m_BytesFed(0)
    , m_InputPosition(0)
    , m_InputStream(nullptr)
    , m_Source(nullptr)
    , m_RequiredPrefix(0)
    , m_Processed(0)
    , m_Total(0)
    , m_SourceTotalSize(0)
    , m_HeaderRead(false)
    , m_DirectoryAnnounced(false)
    , m_OutputFile(nullptr)
    , m_Writer(nullptr)
    , m_TransferBuffer(kMemFile)
    , m_ChunkSize(0)
    , m_Threaded(threaded)
    , m_WorkerStarted(false)
    , m_Failed(false)
    , m_InputPending(false)
    , m_Priority(Thread::kNormalPriority)
    , m_Passes(0)
{
    // No input is released until an output is chosen, so a limit at this stage could leave the
    // feeder waiting for room that nobody frees. BeginOutput sets the limit.
    m_Pipe->SetUnboundedAllocation(true);
    // Without a worker nothing may wait: reads answer what has arrived.
    m_Pipe->SetBlocking(threaded);
    m_InputStream = MORIX_NEW(MemoryFileStream, kMemFile, kMemFile, m_Pipe, kMemoryFileRead);
}

ArchiveConverter::~ArchiveConverter()
{
    // Blocking is turned off first so that a worker waiting inside a pipe read can return;
    // otherwise the join in StopWorker might not end.
    m_Pipe->SetBlocking(false);
    StopWorker();
    // Still set only if Finish did not get as far as closing it; the file is then closed as it
    // stands.
    if (m_OutputFile != nullptr)
    {
        m_OutputFile->Close();
        MORIX_DELETE(m_OutputFile, kMemFile);
    }
    if (m_Writer != nullptr)
        MORIX_DELETE(m_Writer, kMemFile);
    // The reader's file is an adapter over the input stream: the reader goes first.
    if (m_Source != nullptr)
        m_Source->Release();
    // The stream reads from the pipe, so it goes before the pipe is released.
    MORIX_DELETE(m_InputStream, kMemFile);
    m_Pipe->Release();
}

// With a worker, a result of done means only that the bytes were accepted; a failure in the worker
// shows up in a later Feed or in Finish. Without one, the result is that of the pass run here, and
// needing input is a normal answer.
int32_t ArchiveConverter::Feed(const void* bytes, uint64_t count)
{
    if (count > 0 && bytes != nullptr)
    {
        // m_BytesFed is the absolute offset of the next byte, so each piece lands right behind the
        // one before. It advances by what was really written, even when a short write fails the
        // call.
        const uint64_t written = m_Pipe->WriteAt(m_BytesFed.load(), count, bytes);
        m_BytesFed.fetch_add(written);
        if (written != count)
            return kArchiveConverterFailed;
    }
    if (!m_Threaded)
        return Process();
    if (m_Failed.load())
        return kArchiveConverterFailed;
    // A worker that finished its pass is started again for what came since.
    if (!m_WorkerStarted || !m_Worker.IsRunning())
    {
        // The earlier run has ended but must still be joined before the same thread object is
        // started again.
        if (m_WorkerStarted)
            m_Worker.Join();
        m_Worker.ChangePriority(static_cast<Thread::PriorityClass>(m_Priority.load()));
        m_Worker.Start(&ArchiveConverter::WorkerEntry, this);
        m_WorkerStarted = true;
    }
    WakeWorker();
    return kArchiveConverterDone;
}

// Signals only when the flag goes from false to true, so several feeds during one pass leave one
// signal instead of a pile of them.
void ArchiveConverter::WakeWorker()
{
    if (!m_InputPending.exchange(true))
        m_InputArrived.Signal();
}

void ArchiveConverter::StopWorker()
{
    if (!m_WorkerStarted)
        return;
    if (m_Worker.IsRunning())
    {
        // Quit is requested before the signal, so the woken worker sees it. The signal is sent
        // directly because m_InputPending may already be true, and WakeWorker would then stay
        // silent.
        m_Worker.RequestQuit();
        m_InputArrived.Signal();
    }
    m_Worker.Join();
    m_WorkerStarted = false;
}

void* ArchiveConverter::WorkerEntry(void* converter)
{
    static_cast<ArchiveConverter*>(converter)->RunWorker();
    return nullptr;
}

// Runs passes until one fails, one is done or quit is requested, and sleeps only after a pass that
// moved nothing forward.
void ArchiveConverter::RunWorker()
{
    while (!m_Worker.IsQuitRequested())
    {
        const Thread::PriorityClass wanted = static_cast<Thread::PriorityClass>(m_Priority.load());
        if (wanted != m_Worker.GetPriority())
            m_Worker.ChangePriority(wanted);

        // Cleared before the pass: a feed that arrives during it then finds false and signals.
        // Cleared afterwards, that feed would go unsignalled and the worker could sleep on unread
        // bytes.
        m_InputPending.store(false);
        const uint64_t processedBefore = m_Processed.load();
        const bool headerBefore = m_HeaderRead.load();
        const bool directoryBefore = m_DirectoryAnnounced.load();
        const int32_t result = Process();
        if (result == kArchiveConverterFailed)
        {
            m_Failed.store(true);
            // A feeder waiting for room in the pipe must not wait for a worker that is gone.
            m_Pipe->SetUnboundedAllocation(true);
            m_Pipe->ReleaseBefore(m_Pipe->GetSize());
            return;
        }
        // Done: Finish runs the last pass, and a later feed starts the worker again.
        if (result == kArchiveConverterDone)
            return;
        // After progress another pass runs at once, since more bytes may have come meanwhile.
        // Reading the header or announcing the directory counts too, although m_Processed does not
        // move.
        const bool progressed =
            m_Processed.load() != processedBefore || m_HeaderRead.load() != headerBefore || m_DirectoryAnnounced.load() != directoryBefore;
        if (!progressed && !m_Worker.IsQuitRequested())
            m_InputArrived.WaitForSignal();
    }
}

// Works in two stages that may lie several calls apart: a probe learns how many leading bytes the
// archive needs, and once those have arrived a reader is opened on the stream. m_RequiredPrefix
// remembers the first stage, so the probe is not repeated.
int32_t ArchiveConverter::ReadSourceHeader()
{
    const uint64_t available = m_Pipe->GetSize();
    if (m_RequiredPrefix == 0)
    {
        if (available <= kSmallestHeaderProbe)
            return kArchiveConverterNeedsInput;
        // Only published bytes are asked for, so the read never waits.
        const uint64_t probe = Min(available, kLargestHeaderProbe);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(static_cast<size_t>(probe));
        uint64_t got = 0;
        if (bytes.size() != probe || !m_InputStream->ReadAt(0, probe, bytes.data(), &got))
            return kArchiveConverterNeedsInput;
        ArchiveByteReader reader(bytes.data(), got);
        ArchiveHeader header;
        ArchiveBlockInfo blockInfo;
        int32_t result = ReadArchiveSignature(reader, header);
        if (result == kArchiveReadOk)
            result = header.IsWebOrRaw() ? ReadLegacyWebHeader(reader, header, blockInfo) : ReadArchiveHeader(reader, header);
        // A full-sized probe that still holds no whole header is rejected; otherwise such input
        // would ask for more bytes for ever.
        if (result == kArchiveReadIncomplete && got >= kLargestHeaderProbe)
            result = kArchiveReadBadFormat;
        if (result == kArchiveReadBadFormat)
            MORIX_LOG_ERROR("Unable to read header from archive file: the data is not an archive");
        // The reader's code is returned as the converter's own, here and after Open below, so the
        // two sets of constants have to stay in step.
        if (result != kArchiveReadOk)
            return result;
        m_RequiredPrefix = header.GetRequiredPrefixSize();
    }
    if (m_RequiredPrefix == 0 || available < m_RequiredPrefix)
        return kArchiveConverterNeedsInput;

    ArchiveReader* reader = CreateArchiveReader(kMemFile);
    VfsEntry entry;
    AttachStreamToEntry(entry, kMemFile, m_InputStream, false);
    // The pipe has no handle to give back while idle: the reader keeps its file open.
    const int32_t result = reader->Open(entry, 0, false);
    // The reader is dropped even when it only lacked bytes; the next pass opens a new one, with
    // the prefix size already known.
    if (result != kArchiveReadOk)
    {
        reader->Release();
        return result;
    }
    m_Source = reader;
    m_InputPosition = m_InputStream->Position();
    uint64_t dataSize = 0;
    // Progress is counted in uncompressed bytes at first. BeginOutput replaces the total with the
    // archive's file size if it decides to copy.
    for (const ArchiveBlock& block : reader->GetBlockInfo().blocks)
        dataSize += block.uncompressedSize;
    m_Processed.store(0);
    m_Total.store(dataSize);
    m_SourceTotalSize.store(reader->GetHeader().totalSize);
    // Stored last, because the getters and BeginOutput test this flag before they use m_Source and
    // the totals.
    m_HeaderRead.store(true);
    return kArchiveConverterDone;
}

// True also when there is nothing to announce yet; false only when the owner refuses. The flag is
// set before the call, so the owner is told at most once.
bool ArchiveConverter::AnnounceDirectory()
{
    if (m_DirectoryAnnounced.load() || !m_Source->IsDirectoryLoaded())
        return true;
    m_DirectoryAnnounced.store(true);
    return m_Owner == nullptr || m_Owner->OnArchiveDirectoryReady(*this, *m_Source);
}

int32_t ArchiveConverter::Process()
{
    m_Passes.fetch_add(1, std::memory_order_relaxed);
    // A failure stays: what follows it would be read out of place.
    if (m_Failed.load())
        return kArchiveConverterFailed;
    int32_t result = kArchiveConverterDone;
    if (!m_HeaderRead.load())
    {
        result = ReadSourceHeader();
        // m_HeaderRead is already set here, so the owner can call BeginOutput from this callback
        // and the chosen pass starts further down in the same call.
        if (result == kArchiveConverterDone && m_Owner != nullptr && !m_Owner->OnArchiveHeaderReady(*this, *m_Source))
            result = kArchiveConverterFailed;
    }
    if (result == kArchiveConverterDone && !AnnounceDirectory())
        result = kArchiveConverterFailed;
    // With no output chosen the result stays done and the input remains in the pipe. A worker then
    // ends, and the next Feed starts it again.
    if (result == kArchiveConverterDone)
    {
        if (m_OutputFile != nullptr)
            result = CopyPass();
        else if (m_Writer != nullptr)
            result = ConvertPass();
    }
    if (result == kArchiveConverterFailed)
        m_Failed.store(true);
    return result;
}

// Copies the archive unchanged, so m_Processed is at once the offset in the input and the number
// of bytes written.
int32_t ArchiveConverter::CopyPass()
{
    m_TransferBuffer.resize_uninitialized(kCopyPieceSize);
    if (m_TransferBuffer.size() != kCopyPieceSize)
        return kArchiveConverterFailed;
    const uint64_t total = m_Total.load();
    uint64_t processed = m_Processed.load();
    while (processed < total)
    {
        const uint64_t wanted = Min(kCopyPieceSize, total - processed);
        uint64_t got = 0;
        if (!m_InputStream->ReadAt(processed, wanted, m_TransferBuffer.data(), &got))
            return kArchiveConverterFailed;
        // A read that succeeds with no bytes means they have not arrived yet. Progress is already
        // stored, so the next pass goes on from here.
        if (got == 0)
            return kArchiveConverterNeedsInput;
        uint64_t written = 0;
        if (!m_OutputFile->Write(got, m_TransferBuffer.data(), &written) || written != got)
            return kArchiveConverterFailed;
        // Short reads are fine: with 100 bytes in total and 60 done, getting 25 moves to 85, and
        // the next round asks for at most 15.
        processed += got;
        m_Processed.store(processed);
        m_InputPosition = processed;
        // Gives room back to the pipe; once the pipe is bounded, this is what lets a waiting
        // feeder go on.
        m_Pipe->ReleaseBefore(m_InputPosition);
    }
    // Whatever arrives after the archive is not needed.
    m_Pipe->ReleaseBefore(m_Pipe->GetSize());
    return kArchiveConverterDone;
}

// Reads uncompressed data through m_Source and hands it to the writer. Here m_Processed counts
// uncompressed bytes and so says nothing about the place in the input.
int32_t ArchiveConverter::ConvertPass()
{
    m_TransferBuffer.resize_uninitialized(m_ChunkSize);
    if (m_TransferBuffer.size() != m_ChunkSize)
        return kArchiveConverterFailed;
    const uint64_t total = m_Total.load();
    uint64_t processed = m_Processed.load();
    while (processed < total)
    {
        const uint64_t wanted = Min(m_ChunkSize, total - processed);
        uint64_t got = 0;
        if (!m_Source->Read(processed, wanted, m_TransferBuffer.data(), &got))
            return kArchiveConverterFailed;
        if (got == 0)
            return kArchiveConverterNeedsInput;
        if (!m_Writer->AddData(m_TransferBuffer.data(), got))
            return kArchiveConverterFailed;
        processed += got;
        m_Processed.store(processed);
        // The stream's own position, not processed, tells which input bytes are used up, as the
        // two differ for compressed data.
        m_InputPosition = m_InputStream->Position();
        m_Pipe->ReleaseBefore(m_InputPosition);
        // Reading on may be what gets the directory loaded, so this is tried after each piece.
        if (!AnnounceDirectory())
            return kArchiveConverterFailed;
    }
    m_Pipe->ReleaseBefore(m_Pipe->GetSize());
    return kArchiveConverterDone;
}

// One block that does not fit is enough to convert the whole archive; an archive without blocks is
// copied.
bool ArchiveConverter::NeedsConversion(CompressionType compression) const
{
    if (m_Source == nullptr)
        return true;
    for (const ArchiveBlock& block : m_Source->GetBlockInfo().blocks)
    {
        const int32_t kind = block.GetCompressionType();
        // For LZ4 both LZ4 kinds are accepted, but no streamed block. Any other type must match
        // exactly, and a streamed block then passes only if it is stored uncompressed.
        if (compression == kCompressionLz4)
        {
            if (block.IsStreamed() || (kind != kCompressionLz4 && kind != kCompressionLz4Variant))
                return true;
        }
        else if (kind != compression || (block.IsStreamed() && kind != kCompressionNone))
        {
            return true;
        }
    }
    return false;
}

// Works once the header is read and while no output is set. On failure neither m_OutputFile nor
// m_Writer is assigned, so the call can be repeated, for example with another path.
bool ArchiveConverter::BeginOutput(const char* path, CompressionType compression, uint32_t chunkSize)
{
    if (m_OutputFile != nullptr || m_Writer != nullptr || !m_HeaderRead.load() || path == nullptr)
        return false;
    if (!NeedsConversion(compression))
    {
        VfsFile* file = MORIX_NEW(VfsFile, kMemFile);
        if (!file->OpenPath(path, kVfsOpenWrite, kVfsOpenFlagsNone))
        {
            MORIX_LOG_ERROR("Unable to open archive file for writing: '%s'", path);
            MORIX_DELETE(file, kMemFile);
            return false;
        }
        m_OutputFile = file;
        // A copy is measured in file bytes, not uncompressed ones. No pass has run yet, so
        // m_Processed is still 0 and fits either unit.
        m_Total.store(m_Source->GetHeader().totalSize);
    }
    else
    {
        if (compression != kCompressionNone && chunkSize == 0)
        {
            MORIX_LOG_ERROR("Unable to convert archive into '%s': no chunk size", path);
            return false;
        }
        ArchiveWriter* writer = MORIX_NEW(ArchiveWriter, kMemFile);
        const bool begun = writer->Open(path, false) &&
                           (compression != kCompressionNone ? writer->BeginChunkedBlock(compression, kOutputCompressionLevel, chunkSize)
                                                            : writer->BeginStreamedBlock(kCompressionNone, kOutputCompressionLevel));
        if (!begun)
        {
            MORIX_DELETE(writer, kMemFile);
            return false;
        }
        // A streamed stored block takes the data as it comes; the pieces still need a size.
        m_ChunkSize = compression != kCompressionNone ? chunkSize : (chunkSize != 0 ? chunkSize : ArchiveWriter::kStreamBufferSize);
        m_Writer = writer;
    }
    if (m_Threaded)
    {
        // Room for the largest read the source needs at once, twice over: beyond it the
        // feeder waits for the worker.
        const uint64_t largestRead = Max(chunkSize, 3 * uint64_t(m_Source->GetReadAheadSize()));
        m_Pipe->SetUnboundedAllocation(false);
        // With a chunk of 128 KiB, a read-ahead of 64 KiB and pipe blocks of 64 KiB, the largest
        // read is 192 KiB and the limit 384 / 64 + 2 = 8 blocks. The extra two make up for the
        // division rounding down and for data that starts inside a block.
        m_Pipe->RaiseBlockLimit(largestRead * 2 / m_Pipe->GetBlockSize() + 2);
    }
    return true;
}

bool ArchiveConverter::Finish(uint32_t* crc)
{
    // A copied archive leaves this 0, since only the writer's Finish is given the pointer.
    if (crc != nullptr)
        *crc = 0;
    // The order matters: the input is marked complete, a waiting read is let go, and the worker is
    // joined before Process runs here, so two threads never run passes at the same time.
    m_Pipe->FinishWriting();
    m_Pipe->SetBlocking(false);
    StopWorker();
    // No more bytes can come, so a pass that still needs input means that the archive was cut
    // short, and this counts as failure.
    if (Process() != kArchiveConverterDone)
        return false;

    if (m_OutputFile != nullptr)
    {
        const bool closed = m_OutputFile->Close();
        MORIX_DELETE(m_OutputFile, kMemFile);
        m_OutputFile = nullptr;
        if (!closed)
        {
            MORIX_LOG_ERROR("Failed to close archive file after conversion");
            return false;
        }
        return true;
    }
    if (m_Writer != nullptr)
    {
        // The nodes are added from the source's directory, so without it the output could not list
        // its contents.
        if (!m_Source->IsDirectoryLoaded())
            return false;
        // A node the writer refuses (a repeated path, an overlap) is left out; it said why.
        for (const ArchiveNode& node : m_Source->GetDirectory())
            m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size);
        const bool finished = m_Writer->Finish(crc);
        // The writer is deleted whatever its Finish answered, so a failed output cannot be
        // continued.
        MORIX_DELETE(m_Writer, kMemFile);
        m_Writer = nullptr;
        return finished;
    }
    return true;
}

// The pointer leads into m_Source, which is kept until the converter is destroyed.
const ArchiveBlockInfo* ArchiveConverter::GetBlockInfo() const
{
    return m_HeaderRead.load() && m_Source != nullptr ? &m_Source->GetBlockInfo() : nullptr;
}

const ArchiveDirectory* ArchiveConverter::GetDirectory() const
{
    return m_HeaderRead.load() && m_Source != nullptr && m_Source->IsDirectoryLoaded() ? &m_Source->GetDirectory() : nullptr;
}

// Adds up the source's header, block list and directory sizes and the current m_Total. For a
// conversion the data therefore counts uncompressed, and a directory not loaded yet counts as an
// empty one.
uint64_t ArchiveConverter::GetOutputSize() const
{
    if (!m_HeaderRead.load() || m_Source == nullptr)
        return 0;
    const ArchiveDirectory empty(kMemTempAlloc);
    const ArchiveDirectory& directory = m_Source->IsDirectoryLoaded() ? m_Source->GetDirectory() : empty;
    return m_Source->GetHeader().GetHeaderSize() + m_Source->GetBlockInfo().GetBlockListSize() + m_Total.load() +
           ArchiveBlockInfo::GetArchiveDirectorySize(directory);
}

float ArchiveConverter::GetProgress() const
{
    const uint64_t total = m_Total.load();
    // A zero total also answers 0, which keeps the division below from dividing by zero.
    if (!m_HeaderRead.load() || total == 0)
        return 0.0f;
    // The division is done in double, because a float cannot hold large byte counts exactly; 3 of
    // 4 bytes gives 0.75.
    return static_cast<float>(static_cast<double>(m_Processed.load()) / static_cast<double>(total));
}

// Only stores the wish: the worker applies it at its next pass, or Feed does when it next starts
// the thread.
void ArchiveConverter::SetThreadPriority(Thread::PriorityClass priority) { m_Priority.store(priority); }
} // namespace morix
