#include "Runtime/Mono/Bundles/ManagedStreamFile.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/StreamVfsAdapter.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"

namespace morix
{
namespace
{
// The calling thread attached to the file's domain for one call into script code.
class DomainAttachment
{
public:
    explicit DomainAttachment(MonoDomain* domain) { AttachThreadToScripting(domain); }
    ~DomainAttachment() { DetachThreadFromScripting(); }
    DomainAttachment(const DomainAttachment&) = delete;
    DomainAttachment& operator=(const DomainAttachment&) = delete;
};

// System.IO.SeekOrigin: Begin 0, Current 1, End 2.
int32_t ToManagedSeekOrigin(DataStreamSeekOrigin origin)
{
    switch (origin)
    {
        // clang-format off
    case kSeekFromStart: return 0;
    case kSeekFromCurrent: return 1;
    case kSeekFromEnd: return 2;
        // clang-format on
        default: return 1;
    }
}

uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }
} // namespace

ManagedStreamFile::ManagedStreamFile(MonoObject* stream, MonoDomain* domain, int32_t bufferSize, ManagedObjectHandle& streamHandle)
    : m_Stream(stream)
    , m_StreamHandle(streamHandle)
    , m_Buffer(nullptr)
    , m_BufferSize(bufferSize > 0 ? bufferSize : kDefaultBufferSize)
    , m_BufferData(nullptr)
    , m_BufferStart(0)
    , m_BufferLength(0)
    , m_Position(0)
    , m_StreamPosition(0)
    , m_CachedLength(0)
    , m_Domain(domain)
{
    // The file owns the handle from now on: the creator's record must not free it again.
    streamHandle = ManagedObjectHandle();
}

ManagedStreamFile::~ManagedStreamFile() { Close(); }

bool ManagedStreamFile::IsOpen() { return m_StreamHandle.HasHandle(); }

bool ManagedStreamFile::Close()
{
    if (m_StreamHandle.HasHandle() || m_BufferHandle.HasHandle())
    {
        DomainAttachment attachment(m_Domain);
        ManagedObjectHandle::Release(m_StreamHandle);
        ManagedObjectHandle::Release(m_BufferHandle);
    }
    m_Stream = nullptr;
    m_Buffer = nullptr;
    m_BufferData = nullptr;
    m_BufferLength = 0;
    return true;
}

bool ManagedStreamFile::EnsureReadBuffer()
{
    if (m_BufferHandle.HasHandle())
        return true;
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoArray* array = nullptr;
    if (corlib != nullptr && corlib->byteClass != nullptr)
    {
        DomainAttachment attachment(m_Domain);
        array = NewManagedArray(corlib->byteClass, 1, static_cast<uint64_t>(m_BufferSize));
        if (array != nullptr)
            ManagedObjectHandle::AcquireStrong(m_BufferHandle, array);
    }
    if (array == nullptr || !m_BufferHandle.HasHandle())
    {
        MORIX_LOG_ERROR("ManagedStreamFile: failed to allocate managed read buffer %dKB %dB", m_BufferSize / 1024, m_BufferSize);
        return false;
    }
    m_Buffer = array;
    return true;
}

const uint8_t* ManagedStreamFile::ReadIntoBuffer(int32_t count, int32_t* bytesRead)
{
    *bytesRead = 0;
    if (!m_StreamHandle.HasHandle() || GetEngineMethod(kEngineMethodManagedStreamHelpersManagedStreamRead) == nullptr)
    {
        MORIX_LOG_ERROR("ManagedStreamFile: Stream Read method is not valid");
        return nullptr;
    }
    if (!EnsureReadBuffer() || count == 0)
        return nullptr;
    // The script writes a 32-bit count through the address; it is preset so that a method
    // that writes nothing reads as the end of the stream.
    int32_t result = 0;
    {
        DomainAttachment attachment(m_Domain);
        MonoException* exception = nullptr;
        InvokeManagedStreamHelpersManagedStreamRead::Invoke(m_Buffer, 0, count, m_Stream, reinterpret_cast<intptr_t>(&result), &exception);
        if (exception != nullptr)
        {
            LogManagedException(exception, 0, nullptr, true);
            return nullptr;
        }
    }
    if (result > count)
    {
        MORIX_LOG_ERROR("ManagedStreamFile: stream Read returned more bytes read %d than requested %d", result, count);
        return nullptr;
    }
    if (result <= 0)
        return nullptr;
    *bytesRead = result;
    return static_cast<const uint8_t*>(ManagedArrayElementAddress(m_Buffer, 0, 1));
}

bool ManagedStreamFile::SeekStream(int64_t offset, DataStreamSeekOrigin origin, uint64_t* newPosition)
{
    if (!m_StreamHandle.HasHandle() || GetEngineMethod(kEngineMethodManagedStreamHelpersManagedStreamSeek) == nullptr)
    {
        MORIX_LOG_ERROR("ManagedStreamFile: Stream Seek method is not valid");
        return false;
    }
    int64_t result = -1;
    {
        DomainAttachment attachment(m_Domain);
        MonoException* exception = nullptr;
        InvokeManagedStreamHelpersManagedStreamSeek::Invoke(offset, ToManagedSeekOrigin(origin), m_Stream, reinterpret_cast<intptr_t>(&result),
                                                            &exception);
        if (exception != nullptr)
        {
            LogManagedException(exception, 0, nullptr, true);
            return false;
        }
    }
    *newPosition = static_cast<uint64_t>(result);
    return true;
}

uint64_t ManagedStreamFile::QueryLength()
{
    if (!m_StreamHandle.HasHandle() || GetEngineMethod(kEngineMethodManagedStreamHelpersManagedStreamLength) == nullptr)
    {
        MORIX_LOG_ERROR("ManagedStreamFile: Stream Size method is not valid");
        return 0;
    }
    int64_t result = -1;
    {
        DomainAttachment attachment(m_Domain);
        MonoException* exception = nullptr;
        InvokeManagedStreamHelpersManagedStreamLength::Invoke(m_Stream, reinterpret_cast<intptr_t>(&result), &exception);
        if (exception != nullptr)
        {
            LogManagedException(exception, 0, nullptr, true);
            return 0;
        }
    }
    // A negative length names no bytes.
    return result > 0 ? static_cast<uint64_t>(result) : 0;
}

bool ManagedStreamFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    if (size == 0)
    {
        if (count != nullptr)
            *count = 0;
        return true;
    }
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    for (;;)
    {
        if (m_BufferData != nullptr && position >= m_BufferStart && position - m_BufferStart < m_BufferLength)
        {
            const uint64_t offset = position - m_BufferStart;
            const uint64_t copied = Min(m_BufferLength - offset, size);
            m_Position = position;
            std::memcpy(destination, m_BufferData + offset, static_cast<size_t>(copied));
            m_Position += copied;
            total += copied;
            size -= copied;
            if (size == 0)
            {
                if (count != nullptr)
                    *count = total;
                return true;
            }
            position += copied;
            destination += copied;
        }

        if (m_BufferData == nullptr || position != m_StreamPosition)
        {
            if (!SeekStream(static_cast<int64_t>(position), kSeekFromStart, &m_StreamPosition))
                break;
        }
        m_Position = m_StreamPosition;
        int32_t got = 0;
        const uint8_t* data = ReadIntoBuffer(m_BufferSize, &got);
        if (data == nullptr)
            break;
        m_BufferData = data;
        m_BufferStart = m_StreamPosition;
        m_BufferLength = static_cast<uint64_t>(got);
        m_Position += static_cast<uint64_t>(got);
        m_StreamPosition = m_Position;
        // A stream that seeks elsewhere than asked would be refilled for ever.
        if (position < m_BufferStart || position - m_BufferStart >= m_BufferLength)
            break;
    }
    m_BufferLength = 0;
    if (count != nullptr)
        *count = total;
    return total > 0;
}

bool ManagedStreamFile::Read(uint64_t size, void* buffer, uint64_t* count) { return ReadAt(m_Position, size, buffer, count); }

bool ManagedStreamFile::WriteAt(uint64_t, uint64_t, const void*, uint64_t*) { return false; }

bool ManagedStreamFile::Write(uint64_t, const void*, uint64_t*) { return false; }

bool ManagedStreamFile::SetLength(uint64_t) { return false; }

bool ManagedStreamFile::Seek(int64_t offset, DataStreamSeekOrigin origin)
{
    int64_t base = 0;
    switch (origin)
    {
        // clang-format off
    case kSeekFromStart: base = 0; break;
    case kSeekFromCurrent: base = static_cast<int64_t>(m_Position); break;
    case kSeekFromEnd: base = static_cast<int64_t>(Size()); break;
        // clang-format on
        default: return true;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset > 0 ? INT64_MAX : 0;
    m_Position = target > 0 ? static_cast<uint64_t>(target) : 0;
    return true;
}

uint64_t ManagedStreamFile::Size()
{
    if (m_CachedLength == 0)
        m_CachedLength = QueryLength();
    return m_CachedLength;
}

void CreateManagedStreamFile(VfsEntry& entry, MemoryLabel label, MonoObject* stream, MonoDomain* domain, int32_t bufferSize,
                             ManagedObjectHandle& streamHandle)
{
    ManagedStreamFile* file = MORIX_NEW(ManagedStreamFile, label, stream, domain, bufferSize, streamHandle);
    AttachStreamToEntry(entry, label, file, true);
}
} // namespace morix
