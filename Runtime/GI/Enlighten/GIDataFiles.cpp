/*
 * Finds, reads and frees the precomputed GI data files, each named by a hash and an extension for
 * its kind. A loader builds the relative path, opens the file, passes a stream to the matching
 * reader and closes the file; a null from the reader is what marks failure. The kit's records
 * share a layout of magic, version, fixed head and length-prefixed blocks, while visibility data
 * is one length-prefixed buffer and the remaining kinds parse themselves. A loaded object belongs
 * to the caller, who gives it back through the release function of its kind.
 */
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/GI/Enlighten/GIFileInputStream.h"
#include "Runtime/GI/Enlighten/GITexelImage.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "PlatformLayers/Enlighten/GeoRGBXTexture.h"

namespace morix
{
namespace
{
constexpr const char* kBlockName = "DataBlock";
constexpr const char* kVisibilityName = "VisibilityData";

// Aligned kit memory with the record constructed in place, hence the explicit destructor call in
// ReleaseRecord; plain delete would not match. Null when the allocation fails.
template<class Record>
Record* NewRecord(const char* name, size_t alignment)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(Record), alignment, name);
    return memory != nullptr ? new (memory) Record : nullptr;
}

// Null is accepted. The blocks go first, because the record holds the only pointers to them.
// BlockCount must be the length of the record's block array.
template<class Record, int BlockCount>
void ReleaseRecord(Record* record, const char* name)
{
    if (record == nullptr)
        return;
    Enlighten::ReleaseBlocks(record->m_Blocks, BlockCount);
    record->~Record();
    GEO_ALIGNED_FREE(record, name);
}

// The magic and the version, two reads. Another magic is reported; another version is not.
bool ReadBlobHeader(GIFileInputStream& stream, uint32_t version, const char* reader)
{
    uint32_t magic = 0;
    uint32_t fileVersion = 0;
    stream.Read(&magic, 4, 1);
    stream.Read(&fileVersion, 4, 1);
    if (magic != Enlighten::kBlobMagic)
    {
        Geo::GeoReportError(Geo::Severity::Error, "%s failed : invalid data format", reader);
        return false;
    }
    // A version mismatch is silent here, but the reader still returns null, so a loader that is
    // not quiet logs the file as failed.
    return fileVersion == version;
}

// One block into the slot, or past it (null slot). False when its words do not arrive or its
// length is negative or runs past the file: then nothing is allocated or read for it.
bool ReadBlock(GIFileInputStream& stream, Enlighten::DataBlock* slot)
{
    // A block starts with 8 bytes: type (2), platform (2) and payload length (4).
    uint16_t type = 0;
    uint16_t platform = 0;
    int32_t length = 0;
    if (stream.Read(&type, 2, 1) != 1 || stream.Read(&platform, 2, 1) != 1 || stream.Read(&length, 4, 1) != 1)
        return false;
    // The sign is tested before the cast, which would turn a negative length into a huge one. With
    // 60 bytes left, a length of 100 is refused before any memory is asked for.
    if (length < 0 || static_cast<uint64_t>(length) > stream.GetBytesLeft())
        return false;
    // Passing over a block still moves the stream by its length, so that the next read starts on
    // the next block's header.
    if (slot == nullptr)
        return stream.SetPosition(stream.GetPosition() + length);
    slot->m_DataType = type;
    slot->m_PlatformCode = platform;
    slot->m_Length = length;
    // An empty block is valid and gets no allocation.
    if (length == 0)
        return true;
    slot->m_Data = GEO_ALIGNED_MALLOC(static_cast<size_t>(length), 16, kBlockName);
    // On a short read the slot keeps its allocation; the caller must release it.
    return slot->m_Data != nullptr && stream.Read(slot->m_Data, 1, static_cast<size_t>(length)) == static_cast<size_t>(length);
}

// The head and the blocks (null slots skipped); a record whose read failed is reported as
// corrupt and released.
template<class Record, int BlockCount>
Record* ReadBlob(GIFileInputStream& stream, const char* reader, const char* name, uint32_t version, size_t alignment, void* (*head)(Record&),
                 size_t headBytes, const int (&slots)[BlockCount], int fileBlocks)
{
    // slots[i] is the record slot for the file's block i, or negative to pass over it. fileBlocks
    // must not exceed BlockCount, the number of entries in slots.
    if (!ReadBlobHeader(stream, version, reader))
        return nullptr;
    Record* record = NewRecord<Record>(name, alignment);
    if (record == nullptr)
        return nullptr;
    // The head is copied as raw bytes from the address the callback gives, so the record's members
    // from there on must match the file's layout for headBytes bytes.
    bool ok = stream.Read(head(*record), 1, headBytes) == headBytes;
    for (int block = 0; ok && block < fileBlocks; ++block)
        ok = ReadBlock(stream, slots[block] < 0 ? nullptr : &record->m_Blocks[slots[block]]);
    // Blocks already read, even partly, are released together with the record, so a caller sees a
    // whole record or null.
    if (!ok || !stream.IsOk())
    {
        Geo::GeoReportError(Geo::Severity::Error, "%s failed : corrupt data", reader);
        ReleaseRecord<Record, BlockCount>(record, name);
        return nullptr;
    }
    return record;
}

// A file of the kind, opened, read by the reader and closed; the loaders' common steps.
template<class Result, class Reader>
bool LoadFile(Result*& out, const String& dataFolder, const Hash128& hash, const String& extension, bool quiet, Reader read)
{
    // When the open fails, out keeps its earlier value; when the reader fails, out becomes null.
    // An object out already pointed to is not released here.
    const String relativePath = GetGIDataFilePath(hash, extension);
    VfsFile file;
    if (!OpenGIDataFile(file, dataFolder, relativePath, quiet))
        return false;
    {
        // The inner scope ends the stream before the file it reads from is closed.
        GIFileInputStream stream(file);
        out = read(stream);
    }
    file.Close();
    if (out == nullptr)
    {
        if (!quiet)
            MORIX_LOG_ERROR("Failed reading from: '%s'.\n", relativePath.c_str());
        return false;
    }
    return true;
}

// Joins kind and platform name, such as iws and sse for platform 1, so builds for different
// platforms can lie side by side under one hash.
String CoreExtension(const char* kind, int32_t platform) { return AppendPathExtension(String(kind), String(GetGIDataPlatformName(platform))); }
} // namespace

const char* GetGIDataPlatformName(int32_t platform)
{
    switch (platform)
    {
        case 0:
            return "ref";
        // -1 shares the name of platform 1, so both lead to the same files.
        case 1:
        case -1:
            return "sse";
        case 5:
            return "neo";
        // An unknown code still gets a name, so making a path does not fail here.
        default:
            return "nil";
    }
}

String GetGIDataFilePath(const Hash128& hash, const String& extension)
{
    uint8_t bytes[16];
    memcpy(bytes, &hash, sizeof(bytes));
    const String digits = FormatBytesHex(bytes);
    // The first two hex digits name the folder and all 32 the file: a hash whose digits begin 3f07
    // lies in folder 3f under a name beginning 3f07.
    String path(digits.c_str(), size_t(2));
    path.Append("/");
    path.Append(digits);
    return AppendPathExtension(path, extension);
}

bool OpenGIDataFile(VfsFile& file, const String& dataFolder, const String& relativePath, bool quiet)
{
    // A path a handler serves as it stands is opened so; any other (a relative one, which the
    // file system resolves against its own current folder, the data folder, not the
    // process's) goes through the mount table, whether its folder exists or not.
    const auto absoluteUnder = [&](const String& folder) {
        String path = JoinPaths(folder, relativePath);
        return IsServedPath(path) ? path : ResolveFileSystemPath(path);
    };
    // The path variable is reused by the second try, so the error below shows the last place
    // looked in.
    String path = absoluteUnder(dataFolder);
    if (file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
        return true;
    if (HasPrefix(dataFolder.c_str(), "archive:/"))
    {
        // Data inside an archive may instead lie in a Lightmaps folder two levels up: for
        // archive:/a/b/c the second try is archive:/a/Lightmaps.
        path = absoluteUnder(JoinPaths(ParentPath(ParentPath(dataFolder)), String("Lightmaps")));
        if (file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
            return true;
    }
    if (!quiet)
        MORIX_LOG_ERROR("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relativePath.c_str(), path.c_str());
    return false;
}

Enlighten::InputWorkspace* ReadInputWorkspace(GIFileInputStream& stream)
{
    // The four file blocks go to the slots in file order.
    static const int slots[4] = {0, 1, 2, 3};
    return ReadBlob<Enlighten::InputWorkspace, 4>(
        stream, "ReadInputWorkspace", "InputWorkspace", Enlighten::kInputWorkspaceVersion, 8,
        [](Enlighten::InputWorkspace& r) -> void* { return &r.m_SystemId; }, Enlighten::kInputWorkspaceHeadBytes, slots, 4);
}

Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(GIFileInputStream& stream)
{
    using Record = Enlighten::ClusterAlbedoWorkspaceMaterialData;
    // Does not go through ReadBlob, which would throw away the whole record on a short read.
    if (!ReadBlobHeader(stream, Enlighten::kClusterAlbedoWorkspaceMaterialDataVersion, "ReadClusterAlbedoWorkspaceMaterialData"))
        return nullptr;
    Record* record = NewRecord<Record>("ClusterAlbedoWorkspaceMaterialData", 8);
    if (record == nullptr)
        return nullptr;
    // No check at the end: a file cut short keeps the blocks it holds whole, the rest empty.
    if (stream.Read(&record->m_SystemId, 1, Enlighten::kClusterAlbedoWorkspaceMaterialDataHeadBytes) ==
        Enlighten::kClusterAlbedoWorkspaceMaterialDataHeadBytes)
        for (Enlighten::DataBlock& block : record->m_Blocks)
            if (!ReadBlock(stream, &block))
            {
                // The failed block may hold a length and a partly filled buffer; releasing it
                // leaves the earlier blocks usable. Reading stops here, since the position of a
                // following block is no longer known.
                Enlighten::ReleaseBlocks(&block, 1);
                break;
            }
    return record;
}

Enlighten::RadSystemCore* ReadRadSystemCore(GIFileInputStream& stream)
{
    // File blocks 1 to 4: 1 and 3 kept in the first and third slots, 2 and 4 passed over.
    static const int slots[4] = {0, -1, 2, -1};
    return ReadBlob<Enlighten::RadSystemCore, 4>(
        stream, "ReadRadSystemCore", "RadSystemCore", Enlighten::kRadSystemCoreVersion, 8, [](Enlighten::RadSystemCore& r) -> void* { return &r.m_Head; },
        Enlighten::kRadSystemCoreHeadBytes, slots, 4);
}

Enlighten::RadProbeSetCore* ReadRadProbeSetCore(GIFileInputStream& stream)
{
    static const int slots[5] = {0, 1, 2, 3, 4};
    return ReadBlob<Enlighten::RadProbeSetCore, 5>(
        stream, "ReadRadProbeSetCore", "RadProbeSetCore", Enlighten::kRadProbeSetCoreVersion, 16,
        [](Enlighten::RadProbeSetCore& r) -> void* { return &r.m_Head; }, Enlighten::kRadProbeSetCoreHeadBytes, slots, 5);
}

void* ReadVisibilityData(GIFileInputStream& stream, int32_t* length)
{
    int32_t bytes = 0;
    // The length is checked against the bytes left before it sizes the allocation.
    if (stream.Read(&bytes, 4, 1) != 1 || bytes < 0 || static_cast<uint64_t>(bytes) > stream.GetBytesLeft())
        return nullptr;
    // A length of 0 still allocates 16 bytes, because LoadFile takes a null result as a failure.
    void* buffer = GEO_ALIGNED_MALLOC(bytes > 0 ? static_cast<size_t>(bytes) : 16, 16, kVisibilityName);
    if (buffer == nullptr)
        return nullptr;
    if ((bytes > 0 && stream.Read(buffer, 1, static_cast<size_t>(bytes)) != static_cast<size_t>(bytes)) || !stream.IsOk())
    {
        GEO_ALIGNED_FREE(buffer, kVisibilityName);
        return nullptr;
    }
    // Written only on success; a failed read leaves the caller's length as it was.
    if (length != nullptr)
        *length = bytes;
    return buffer;
}

// The block count and name here and in the releases below repeat those given when the record was
// read, and must change together with them.
void ReleaseInputWorkspace(Enlighten::InputWorkspace* workspace) { ReleaseRecord<Enlighten::InputWorkspace, 4>(workspace, "InputWorkspace"); }

void ReleaseClusterAlbedoWorkspaceMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData)
{
    ReleaseRecord<Enlighten::ClusterAlbedoWorkspaceMaterialData, 2>(materialData, "ClusterAlbedoWorkspaceMaterialData");
}

void ReleaseRadSystemCore(Enlighten::RadSystemCore* core) { ReleaseRecord<Enlighten::RadSystemCore, 4>(core, "RadSystemCore"); }

void ReleaseRadProbeSetCore(Enlighten::RadProbeSetCore* core) { ReleaseRecord<Enlighten::RadProbeSetCore, 5>(core, "RadProbeSetCore"); }

// Visibility data is a bare buffer without a record or blocks, so only its memory is freed.
void ReleaseVisibilityData(void* visibility)
{
    if (visibility != nullptr)
        GEO_ALIGNED_FREE(visibility, kVisibilityName);
}

bool LoadInputWorkspace(Enlighten::InputWorkspace*& out, const String& dataFolder, const Hash128& hash, bool quiet, int32_t platform)
{
    // Input workspaces, system cores and probe set cores have the platform in their extension; the
    // other kinds have one file for all platforms.
    return LoadFile(out, dataFolder, hash, CoreExtension("iws", platform), quiet, [](GIFileInputStream& s) { return ReadInputWorkspace(s); });
}

bool LoadVisibilityData(void*& out, const String& dataFolder, const Hash128& hash, bool quiet, int32_t* length)
{
    // The reader takes only a stream, so the lambda carries the optional length pointer to it.
    return LoadFile(out, dataFolder, hash, String("vis"), quiet, [length](GIFileInputStream& s) { return ReadVisibilityData(s, length); });
}

bool LoadClusterAlbedoWorkspaceMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const String& dataFolder, const Hash128& hash,
                                            bool quiet)
{
    return LoadFile(out, dataFolder, hash, String("caw"), quiet,
                    [](GIFileInputStream& s) { return ReadClusterAlbedoWorkspaceMaterialData(s); });
}

bool LoadRadSystemCore(Enlighten::RadSystemCore*& out, const String& dataFolder, const Hash128& hash, bool quiet, int32_t platform)
{
    return LoadFile(out, dataFolder, hash, CoreExtension("rsc", platform), quiet, [](GIFileInputStream& s) { return ReadRadSystemCore(s); });
}

bool LoadRGBXTexture(Geo::GeoRGBXTexture*& out, const String& dataFolder, const Hash128& hash, bool quiet)
{
    return LoadFile(out, dataFolder, hash, String("rgb"), quiet, [](GIFileInputStream& s) {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        // A texture that fails to load is released here, and the null returned makes LoadFile
        // report the failure.
        if (texture != nullptr && !texture->Load(s, -1))
        {
            texture->Release();
            texture = nullptr;
        }
        return texture;
    });
}

bool LoadGITexelImage(GITexelImage*& out, const String& dataFolder, const Hash128& hash, bool quiet)
{
    return LoadFile(out, dataFolder, hash, String("ecm"), quiet, [](GIFileInputStream& s) {
        // Starts as an empty 0 by 0 image; Read is given the number of bytes left in the file as
        // its limit.
        GITexelImage* image = GITexelImage::Create(0, 0);
        if (image != nullptr && !image->Read(s, s.GetBytesLeft()))
        {
            GITexelImage::Destroy(image);
            image = nullptr;
        }
        return image;
    });
}

bool LoadRadProbeSetCore(Enlighten::RadProbeSetCore*& out, const String& dataFolder, const Hash128& hash, bool quiet, int32_t platform)
{
    return LoadFile(out, dataFolder, hash, CoreExtension("rpc", platform), quiet, [](GIFileInputStream& s) { return ReadRadProbeSetCore(s); });
}

bool LoadProbeSetPositions(ProbeSetPositions*& out, const String& dataFolder, const Hash128& hash, bool quiet)
{
    return LoadFile(out, dataFolder, hash, String("pos"), quiet, [](GIFileInputStream& s) {
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        // Same rule as for the texel image: a half-read object is destroyed by its own class and
        // does not reach the caller.
        if (positions != nullptr && !positions->Read(s, s.GetBytesLeft()))
        {
            ProbeSetPositions::Destroy(positions);
            positions = nullptr;
        }
        return positions;
    });
}
} // namespace morix
