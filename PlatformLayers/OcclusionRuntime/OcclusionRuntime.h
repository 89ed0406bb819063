#pragma once
// A small occlusion runtime: it loads baked occlusion data (static object boxes with user
// values, view cells, gates between cells and occluder triangles), answers a camera's query
// (the cells it can reach, the static objects it can see, a conservative depth buffer of the
// occluders) and tests boxes against that buffer, plus light and shadow-caster queries.
//
// The runtime allocates only when loading, through the allocator it is given; every query
// works in a workspace and in output storage the caller hands in, so queries run on many
// threads at once. Loaded data is read-only and may be shared by any number of queries.
//
// Byte format (little-endian, 4-aligned): a 32-byte header {magic, version, total bytes,
// object count, cell count, gate count, triangle count, CRC-32 of the bytes after the
// header}, then objects of 28 bytes {min, max, user value}, cells of 24 bytes {min, max},
// gates of 60 bytes {four corners, user value, cell a, cell b} and triangles of 36 bytes.

#include <cstddef>
#include <cstdint>

namespace occlusion
{
constexpr uint32_t kMagic = 0x4D4F4343u;
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kHeaderBytes = 32;
constexpr size_t kObjectBytes = 28;
constexpr size_t kCellBytes = 24;
constexpr size_t kGateBytes = 60;
constexpr size_t kTriangleBytes = 36;

// The depth buffer's size in texels.
constexpr int32_t kBufferWidth = 128;
constexpr int32_t kBufferHeight = 64;
constexpr int32_t kMaxPlanes = 16;
// The buffer's tiles of kTileSize x kTileSize texels, each with the farthest depth in it.
constexpr int32_t kTileSize = 8;
constexpr int32_t kTilesAcross = kBufferWidth / kTileSize;
constexpr int32_t kTilesDown = kBufferHeight / kTileSize;

enum class Status : int32_t
{
    Ok = 0,
    // The bytes are not data of this runtime's format and version, or are damaged.
    BadData = 1,
    OutOfMemory = 2,
    // The workspace is smaller than WorkspaceBytes asks.
    WorkspaceTooSmall = 3,
    BadArguments = 4,
    // The camera lies in no view cell: the query has no answer.
    OutsideCells = 5,
};

struct Vec3
{
    float x, y, z;
};

struct Box
{
    Vec3 min, max;
};

// Inward normal and distance: p is inside when dot(n, p) + d >= 0.
struct Plane
{
    float nx, ny, nz, d;
};

struct Allocator
{
    void* (*allocate)(size_t bytes, void* user);
    void (*release)(void* memory, void* user);
    void* user;
};

struct Gate
{
    Vec3 corners[4];
    int32_t userValue;
    int32_t cellA;
    int32_t cellB;
};

// The loaded form; its arrays point into one block the runtime owns.
struct Data
{
    uint32_t totalBytes;
    int32_t objectCount, cellCount, gateCount, triangleCount;
    const Box* objectBoxes;
    const int32_t* objectUserValues;
    const Box* cells;
    const Gate* gates;
    const Vec3* triangles; // three corners each
    Allocator allocator;
    void* block;
};

// Checks the bytes completely and copies them; null with BadData (or OutOfMemory) in status.
Data* Load(const void* bytes, size_t byteCount, const Allocator& allocator, Status& status);
void Release(Data* data);
// Writes the loaded data back in the byte format (totalBytes of them) and returns the count;
// 0 for the placeholder (data with no objects, cells or gates) or a smaller buffer.
size_t Store(const Data& data, void* out, size_t outBytes);

// Conservative depth per texel: at and beyond this normalised depth the texel is wholly
// covered by one occluder; +infinity where nothing covers it. The planes cull boxes first.
struct DepthBuffer
{
    float worldToClip[16]; // column-major
    Plane planes[kMaxPlanes];
    int32_t planeCount;
    float depth[kBufferWidth * kBufferHeight];
    // The farthest depth of each tile: a box nearer than none of it is hidden by the whole tile.
    float tileFarthest[kTilesAcross * kTilesDown];
};

struct IndexList
{
    int32_t* indices;
    int32_t size;
    int32_t capacity;
};

struct Camera
{
    float worldToClip[16]; // column-major
    Vec3 position;
    // Planes besides the frustum the matrix gives.
    const Plane* extraPlanes;
    int32_t extraPlaneCount;
};

// Gate bits: bit i in word i / 32 at position i % 32, 1 when open; null means all open.
struct QueryInput
{
    const Data* data;
    const uint32_t* gateBits;
    Camera camera;
    int32_t jobIndex;
    int32_t jobCount;
};

// The workspace a camera query needs for this data.
size_t WorkspaceBytes(const Data* data);
// This job's share: the reached cells (every job lists them all), the objects that pass the
// planes, overlap a reached cell or lie in none, and show in the job's rows of the buffer;
// only those rows of the buffer are written (the others are left empty).
Status QueryCamera(const QueryInput& input, IndexList& objects, IndexList& cells, DepthBuffer& buffer, void* workspace, size_t workspaceBytes);
// Copies the rows another job of jobCount wrote into target.
void CombineRows(DepthBuffer& target, const DepthBuffer& other, int32_t otherJob, int32_t jobCount);
void ClearBuffer(DepthBuffer& buffer);
// Brings the tiles up to date with the depths; after writing or combining rows.
void UpdateTiles(DepthBuffer& buffer);

// False only when the box is wholly outside the planes or behind occluders in every texel it
// covers.
bool IsBoxVisible(const DepthBuffer& buffer, const Box& box);

// Keeps, in order, the boxes of the listed indices that overlap a reached cell or lie in none.
void CullBoxesByCells(const Data& data, const int32_t* reachedCells, int32_t reachedCount, const Box* boxes, IndexList& list);

// Where one light's casters can throw a shadow onto visible receivers.
struct ShadowCuller
{
    Plane planes[kMaxPlanes];
    int32_t planeCount;
    Vec3 direction;
    Box receivers;
    bool hasReceivers;
};

// Receivers: the given boxes and the boxes of the static objects listed as visible.
Status ComputeShadowCuller(ShadowCuller& culler, const Data* data, const int32_t* visibleObjects, int32_t visibleCount, const Plane* planes,
                           int32_t planeCount, const Vec3& direction, const Box* receivers, int32_t receiverCount);
bool CanCastShadow(const ShadowCuller& culler, const Box& box);
// Appends the static objects of [first, first + count) that can cast into out.
void QueryStaticCasters(const ShadowCuller& culler, const Data& data, int32_t first, int32_t count, IndexList& out);

bool BoxPassesPlanes(const Box& box, const Plane* planes, int32_t planeCount);
} // namespace occlusion
