#pragma once
// The Geo support library of the realtime-GI kit: identifiers, the allocator every kit
// allocation goes through, the error reporter, the input stream the kit reads data through and
// the half-float converters. Any thread may call these; the allocator and the error handler are
// installed once, before the kit is used, and removed after it is done.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <vector>

namespace Geo
{
// 128-bit identifier of systems, probe sets, lights and environments: the 16 bytes of the
// caller's hash, two 64-bit words. Ordered by the first word, then the second, unsigned.
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;

    static const GeoGuid Invalid;

    friend bool operator==(const GeoGuid& a, const GeoGuid& b) { return a.A == b.A && a.B == b.B; }
    friend bool operator!=(const GeoGuid& a, const GeoGuid& b) { return !(a == b); }
    friend bool operator<(const GeoGuid& a, const GeoGuid& b) { return a.A < b.A || (a.A == b.A && a.B < b.B); }
};

// The allocator the kit allocates through. Alignment is a power of two; what names the
// allocation (the kit's descriptor text) and is handed on unchanged.
class IGeoAllocator
{
public:
    virtual ~IGeoAllocator();
    virtual void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* what) = 0;
    virtual void Free(void* memory, const char* file, int line, const char* what) = 0;
};

// The malloc-based allocator of the kit.
class AnsiAllocator : public IGeoAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* what) override;
    void Free(void* memory, const char* file, int line, const char* what) override;
};

// Installs the allocator all kit allocations use (null uninstalls; the kit then uses a
// private AnsiAllocator).
void SetMemoryAllocator(IGeoAllocator* allocator);
IGeoAllocator* GetMemoryAllocator();

void* GeoAlloc(size_t size, size_t alignment, const char* file, int line, const char* what);
void GeoFree(void* memory, const char* file, int line, const char* what);

#define GEO_ALIGNED_MALLOC(size, alignment, what) ::Geo::GeoAlloc((size), (alignment), __FILE__, __LINE__, (what))
#define GEO_ALIGNED_FREE(memory, what) ::Geo::GeoFree((memory), __FILE__, __LINE__, (what))

// Objects made in kit memory: constructed in place, destroyed and freed with the descriptor.
template<typename T, typename... Arguments>
T* GeoNew(const char* what, Arguments&&... arguments)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), what);
    return memory ? new (memory) T(static_cast<Arguments&&>(arguments)...) : nullptr;
}

template<typename T>
void GeoDelete(T* object, const char* what)
{
    if (object)
    {
        object->~T();
        GEO_ALIGNED_FREE(object, what);
    }
}

// The containers of the kit allocate through the kit allocator too.
template<typename T>
struct GeoStlAllocator
{
    using value_type = T;
    GeoStlAllocator() = default;
    template<typename U>
    GeoStlAllocator(const GeoStlAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        return static_cast<T*>(GeoAlloc(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), __FILE__, __LINE__, "GeoStlAllocator"));
    }
    void deallocate(T* memory, size_t) { GeoFree(memory, __FILE__, __LINE__, "GeoStlAllocator"); }
    template<typename U>
    bool operator==(const GeoStlAllocator<U>&) const
    {
        return true;
    }
};

template<typename T>
using GeoVector = std::vector<T, GeoStlAllocator<T>>;
template<typename K, typename V>
using GeoMap = std::map<K, V, std::less<K>, GeoStlAllocator<std::pair<const K, V>>>;

enum class Severity : int
{
    Warning = 8,
    Error = 16,
};

// The error reporter: every problem the kit finds (corrupt data, refused calls) goes here.
// Without a handler, messages go to standard error.
using ErrorHandler = void (*)(Severity severity, const char* message, void* user);
void SetErrorHandler(ErrorHandler handler, void* user);
void GeoReportError(Severity severity, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The input stream the kit reads its data through (the engine implements it over its files).
// Read returns the number of whole elements delivered.
class IGeoInputStream
{
public:
    virtual ~IGeoInputStream();
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // Moves the position forward without reading; the kit's own implementation over the
    // position operations.
    virtual bool Skip(int64_t bytes);
    virtual int64_t GetPosition() const = 0;
    virtual bool SetPosition(int64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};

// A stream over bytes in memory (the kit's tests and tools read their own bytes through it).
class MemoryInputStream : public IGeoInputStream
{
public:
    MemoryInputStream(const void* bytes, size_t size) : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(size) {}
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override;
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
    int64_t m_Position = 0;
    bool m_Eof = false;
    bool m_Ok = true;
};

// Half floats (IEEE 754 binary16). Half to float is exact. Float to half truncates the
// mantissa of normal values, gives infinity above the largest finite half (65504), rounds
// values in the subnormal range to the nearest subnormal and gives a signed zero below the
// smallest one; NaN stays NaN.
float HalfToFloat(uint16_t half);
uint16_t FloatToHalf(float value);
} // namespace Geo
