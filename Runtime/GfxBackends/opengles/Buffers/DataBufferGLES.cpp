/*
 * Turns a usage number into a GL hint and bind target through one table, and drives the life of a
 * single GL buffer on top of that. Construction makes no GL call; the first upload, map, copy,
 * fill or explicit allocation creates the name and storage. Writes stamp the pool's current frame,
 * and IsInUse compares the last use stamp with the pool's completed frame so that storage the GPU
 * may still read is not reused. A usage that has no target turns the storage and data calls into
 * no-ops.
 */
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"

namespace morix
{
namespace
{
enum DataBufferTargetGroup : int
{
    kTargetGroupVertex,
    kTargetGroupIndex,
    kTargetGroupOther,
    kTargetGroupNone,
};
struct DataBufferUsageRow
{
    GLenum hint;
    DataBufferTargetGroup group;
};
constexpr GLenum kStaticDraw = 0x88E4, kDynamicDraw = 0x88E8, kStreamDraw = 0x88E0, kDynamicCopy = 0x88EA;
// Indexed by the DataBufferUsageGLES value, so rows must stay in enum order. Usage 6 (stream
// index) reads the seventh row: stream hint, index group. A forgotten last row would still
// compile, as a zero hint in the vertex group.
constexpr DataBufferUsageRow kUsageRows[kDataBufferUsageCount] = {
    {kStaticDraw, kTargetGroupVertex}, {kDynamicDraw, kTargetGroupVertex}, {kStreamDraw, kTargetGroupVertex},
    {kDynamicCopy, kTargetGroupOther}, {kStaticDraw, kTargetGroupIndex},   {kDynamicDraw, kTargetGroupIndex},
    {kStreamDraw, kTargetGroupIndex},  {kStaticDraw, kTargetGroupOther},   {kDynamicDraw, kTargetGroupOther},
    {kDynamicDraw, kTargetGroupOther}, {kDynamicDraw, kTargetGroupOther},
};

bool IsValidUsage(int usage) { return usage >= 0 && usage < kDataBufferUsageCount; }
} // namespace

GLenum DataBufferUsageHint(int usage)
{
    if (!IsValidUsage(usage))
    {
        LogPrintf("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
        return kDynamicDraw;
    }
    return kUsageRows[usage].hint;
}

GLBufferKind DataBufferTargetKind(const GLApi& api, int usage)
{
    if (!IsValidUsage(usage))
        return kGLBufferNone;
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    // Vertex and index data go through the copy-write target only off Mali, while the other group
    // needs just hasCopyBuffer. On a Mali device with copy buffers, usage 4 binds as an element
    // array and usage 8 as copy-write.
    const bool copyTargets = caps.hasCopyBuffer && !caps.isMali;
    switch (kUsageRows[usage].group)
    {
        case kTargetGroupVertex: return copyTargets ? kGLBufferCopyWrite : kGLBufferArray;
        case kTargetGroupIndex: return copyTargets ? kGLBufferCopyWrite : kGLBufferElementArray;
        case kTargetGroupOther: return caps.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
        default: return kGLBufferNone;
    }
}

// The buffer keeps a pointer to the pool and to its frame word, so the pool must outlive it.
DataBufferGLES::DataBufferGLES(BufferManagerGLES& pool, uint64_t size, int usage)
    : m_Pool(&pool)
    , m_CurrentFrame(&pool.GetCurrentFrameWord())
    , m_Size(size)
    , m_Usage(usage)
    , m_TargetKind(DataBufferTargetKind(pool.GetApi(), usage))
    , m_Hint(DataBufferUsageHint(usage))
{
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0)
        m_Pool->GetApi().DeleteBuffer(m_Name);
}

void DataBufferGLES::Allocate(uint64_t size, const void* data)
{
    // A usage without a valid target makes no storage: binding it would name no GL target.
    if (!HasTarget())
        return;
    GLApi& api = m_Pool->GetApi();
    // Both 0 and the deleted marker mean there is no live GL object; any other name is kept and
    // its storage specified anew.
    if (m_Name == 0 || m_Name == kGLDeletedName)
        api.gl.glGenBuffers(1, &m_Name);
    api.BufferData(m_Name, m_TargetKind, GLsizeiptr(size), data, m_Hint);
    m_Size = size;
    m_StorageSpecified = true;
    m_StorageFrame = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::EnsureStorage(uint64_t size)
{
    // Grows but never shrinks. Growing passes null data, so the old contents are not carried over.
    if (m_StorageSpecified && m_Size >= size)
        return;
    Allocate(size, nullptr);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t length, const void* data)
{
    if (!HasTarget())
        return;
    if (!m_StorageSpecified)
    {
        // A first upload that covers the whole buffer creates the storage and fills it in one
        // call; a partial one needs empty storage first.
        if (offset == 0 && length == m_Size)
        {
            Allocate(m_Size, data);
            m_WriteFrame = m_Pool->GetCurrentFrame();
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data != nullptr && length != 0)
    {
        // Never past the storage: the caller's range is cut to what the buffer holds.
        if (offset >= m_Size)
            return;
        // Runs after the offset check, so the unsigned subtraction cannot wrap. With size 256,
        // offset 200 and length 100, 56 bytes are written.
        if (length > m_Size - offset)
            length = m_Size - offset;
        m_Pool->GetApi().BufferSubData(m_Name, m_TargetKind, GLintptr(offset), GLsizeiptr(length), data);
    }
    m_WriteFrame = m_Pool->GetCurrentFrame();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t length, GLbitfield access)
{
    if (!HasTarget())
        return nullptr;
    if (!m_StorageSpecified)
        Allocate(m_Size, nullptr);
    // Unlike Upload, a range that does not fit is refused rather than cut. Testing the offset
    // first keeps the subtraction from wrapping.
    if (offset > m_Size || length > m_Size - offset)
        return nullptr;
    // The low two access bits are GL's read (1) and write (2) flags; only a pure read mapping
    // leaves the write frame alone at Unmap.
    m_ReadMapped = (access & 3u) == 1u;
    return m_Pool->GetApi().MapBufferRange(m_Name, m_TargetKind, GLintptr(offset), GLsizeiptr(length), access);
}

void DataBufferGLES::FlushMapped(uint64_t offset, uint64_t length)
{
    if (!HasTarget() || !m_Pool->GetApi().GetGLCapabilities().hasMapBufferRange)
        return;
    m_Pool->GetApi().FlushMappedBufferRange(m_Name, m_TargetKind, GLintptr(offset), GLsizeiptr(length));
}

void DataBufferGLES::Unmap()
{
    if (!HasTarget())
        return;
    m_Pool->GetApi().UnmapBuffer(m_Name, m_TargetKind);
    if (!m_ReadMapped)
        m_WriteFrame = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t length)
{
    if (!HasTarget())
        return;
    if (!m_StorageSpecified)
        Allocate(m_Size, nullptr);
    m_Pool->GetApi().CopyBufferSubData(source.m_Name, m_Name, GLintptr(sourceOffset), GLintptr(destinationOffset), GLsizeiptr(length));
    m_WriteFrame = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::ZeroFill(uint64_t length)
{
    if (!HasTarget() || length == 0)
        return;
    if (!m_StorageSpecified)
        Allocate(m_Size, nullptr);
    m_Pool->GetApi().ClearBuffer(m_Name, m_TargetKind, 0, GLsizeiptr(length < m_Size ? length : m_Size));
}

bool DataBufferGLES::IsInUse() const
{
    const uint32_t current = m_Pool->GetCurrentFrame(), completed = m_Pool->GetCompletedFrame();
    // Last used in frame 7 with frame 8 current: in use while frame 6 is the last completed, free
    // once 7 completes. A buffer never used has use frame 0, which no completed frame is below.
    return current >= m_UseFrame && completed < m_UseFrame;
}
} // namespace morix
