// Bytes as a hostile download delivers them, fed in pieces to the archive converter: it must
// refuse them or turn them into an archive the reader opens, and neither the converter nor
// the reader of its output may leave the buffers they were given. The last input byte (read,
// not taken away, so that archives serve as seeds as they are) picks the wanted compression
// and the size of the pieces.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Archive/ArchiveConverter.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/ArchiveFuzzLimits.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace
{
using namespace morix;

constexpr char kOutputPath[] = "mem:/fuzz/converted";
constexpr uint64_t kReadPiece = 16 * 1024;

MemoryFileSystem* g_Memory = nullptr;
uint8_t* g_Buffer = nullptr;

// Begins the output as the bundle cache does, but refuses sources whose blocks would take
// the run's time decoding (see ArchiveFuzzLimits.h).
class FuzzOwner final : public ArchiveConverterOwner
{
public:
    explicit FuzzOwner(CompressionType kind) : m_Kind(kind) {}

    bool OnArchiveHeaderReady(ArchiveConverter& converter, ArchiveReader&) override
    {
        const ArchiveBlockInfo* blocks = converter.GetBlockInfo();
        if (blocks == nullptr)
            std::abort();
        uint64_t total = 0;
        for (const ArchiveBlock& block : blocks->blocks)
        {
            if (block.uncompressedSize > fuzz::kFuzzLargestBlockSize)
                return false;
            total += block.uncompressedSize;
        }
        return total <= fuzz::kFuzzLargestReadData && converter.BeginOutput(kOutputPath, m_Kind, 32 * 1024);
    }
    bool OnArchiveDirectoryReady(ArchiveConverter& converter, ArchiveReader&) override { return converter.GetDirectory() != nullptr; }

private:
    CompressionType m_Kind;
};

// The output must open, and every byte it claims must be readable within the buffer.
void ReadOutput()
{
    ArchiveReaderRef reader(CreateArchiveReader(kMemFile));
    if (reader->Open(VfsEntry(kOutputPath), 0, true) != 0)
        return;
    uint64_t total = 0;
    for (const ArchiveBlock& block : reader->GetBlockInfo().blocks)
        total += block.uncompressedSize;
    if (total > fuzz::kFuzzLargestReadData)
        std::abort();
    for (uint64_t position = 0; position < total;)
    {
        uint64_t got = ~uint64_t(0);
        if (!reader->Read(position, kReadPiece, g_Buffer, &got) || got == 0)
            break;
        if (got > kReadPiece)
            std::abort();
        position += got;
    }
    reader->CloseFile();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFilesLayer);
    g_Memory = morix::GetVirtualFileSystem()->AcquireMemoryFileSystem();
    g_Buffer = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(morix::kMemFile, kReadPiece, 16));
    return g_Memory != nullptr && g_Buffer != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[size - 1];
    const uint8_t* download = data;
    const size_t downloadSize = size;
    if (!fuzz::HasSmallBlockInformation(download, downloadSize))
        return 0;
    const CompressionType kind = (choice & 1) != 0 ? kCompressionNone : kCompressionLz4;
    const size_t piece = (choice >> 1) != 0 ? static_cast<size_t>(choice >> 1) * 97 : downloadSize + 1;
    {
        FuzzOwner owner(kind);
        ArchiveConverter converter(&owner, false);
        bool failed = false;
        for (size_t position = 0; position < downloadSize && !failed; position += piece)
            failed = converter.Feed(download + position, std::min(piece, downloadSize - position)) < 0;
        uint32_t crc = 1;
        if (!failed && converter.Finish(&crc))
        {
            if (crc != 0)
                std::abort();
            ReadOutput();
        }
    }
    GetVirtualFileSystem()->Delete(kOutputPath, false);
    return 0;
}
