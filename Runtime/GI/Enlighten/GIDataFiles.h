#pragma once
// The GI data files: where a system's or probe set's files lie (named by its data hash), how
// one is opened (with the "Lightmaps" folder beside an archive as the second place), the
// readers of the blob kinds, and the eight loaders the GI data store calls, each of which
// opens, reads and closes its file in one call. Kinds and extensions: "iws" input workspace,
// "vis" visibility, "caw" cluster albedo workspace material data, "rsc" radiosity core, "rgb"
// RGBX texture, "ecm" texel image, "rpc" probe-set core, "pos" probe positions; the three core
// kinds ("iws", "rsc", "rpc") append the data platform's name ("sse" for -1, the only code
// the store asks for).
//
// A blob ("iws", "caw", "rsc", "rpc") is the magic 0xAD105174, its version, the record's head
// copied as it stands and its data blocks {u16 type, u16 platform, i32 length, bytes}, each
// block's data in kit memory (16-aligned), null for a length of 0. A length that is negative
// or runs past the file is corrupt data: nothing is allocated or read for it. Readers report
// what is wrong through the kit's error reporter; loaders log what they could not open or read.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Strings/String.h"
#include "PlatformLayers/Enlighten/EnlightenRecords.h"

namespace Geo
{
class GeoRGBXTexture;
}

namespace morix
{
class GIFileInputStream;
class VfsFile;
struct GITexelImage;
struct ProbeSetPositions;

// The data platform codes' names: 0 "ref", 1 and -1 "sse", 5 "neo", anything else "nil".
const char* GetGIDataPlatformName(int32_t platform);
// "3f/3fa00a...ff.<extension>": the hash's 16 bytes in memory order as lower-case digits.
String GetGIDataFilePath(const Hash128& hash, const String& extension);
// Opens the file at the relative path under the data folder for reading; then, for a data
// folder inside an archive ("archive:/..."), under "Lightmaps" two folders above it. Unless
// quiet, a failure logs the last path tried.
bool OpenGIDataFile(VfsFile& file, const String& dataFolder, const String& relativePath, bool quiet);

// The readers: a new record, or null. The records and their blocks are kit allocations.
Enlighten::InputWorkspace* ReadInputWorkspace(GIFileInputStream& stream);
Enlighten::ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(GIFileInputStream& stream);
Enlighten::RadSystemCore* ReadRadSystemCore(GIFileInputStream& stream);
Enlighten::RadProbeSetCore* ReadRadProbeSetCore(GIFileInputStream& stream);
// The buffer of the stored length (16-aligned kit memory); length receives it when given.
void* ReadVisibilityData(GIFileInputStream& stream, int32_t* length = nullptr);

// Releases a record with its blocks (null does nothing).
void ReleaseInputWorkspace(Enlighten::InputWorkspace* workspace);
void ReleaseClusterAlbedoWorkspaceMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData);
void ReleaseRadSystemCore(Enlighten::RadSystemCore* core);
void ReleaseRadProbeSetCore(Enlighten::RadProbeSetCore* core);
void ReleaseVisibilityData(void* visibility);

// The loaders: true with the result in out; false (out untouched by a failed open, null after
// a failed read) with the open's or "Failed reading from: '%s'." logged unless quiet.
bool LoadInputWorkspace(Enlighten::InputWorkspace*& out, const String& dataFolder, const Hash128& hash, bool quiet, int32_t platform = -1);
bool LoadVisibilityData(void*& out, const String& dataFolder, const Hash128& hash, bool quiet, int32_t* length = nullptr);
bool LoadClusterAlbedoWorkspaceMaterialData(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const String& dataFolder, const Hash128& hash,
                                            bool quiet);
bool LoadRadSystemCore(Enlighten::RadSystemCore*& out, const String& dataFolder, const Hash128& hash, bool quiet, int32_t platform = -1);
bool LoadRGBXTexture(Geo::GeoRGBXTexture*& out, const String& dataFolder, const Hash128& hash, bool quiet);
bool LoadGITexelImage(GITexelImage*& out, const String& dataFolder, const Hash128& hash, bool quiet);
bool LoadRadProbeSetCore(Enlighten::RadProbeSetCore*& out, const String& dataFolder, const Hash128& hash, bool quiet, int32_t platform = -1);
bool LoadProbeSetPositions(ProbeSetPositions*& out, const String& dataFolder, const Hash128& hash, bool quiet);
} // namespace morix
