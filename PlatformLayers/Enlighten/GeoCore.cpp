/*
 * Keeps the process-wide allocator and error handler in atomics, and supplies the memory stream
 * and the half-float conversions. GeoAlloc and GeoFree look the allocator up on each call and fall
 * back to a private one when none is installed. A block does not record who made it, so the
 * installed allocator must stay the same from a block's allocation to its release.
 */
#include "PlatformLayers/Enlighten/GeoCore.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Geo
{
const GeoGuid GeoGuid::Invalid = {~0ull, ~0ull};

IGeoAllocator::~IGeoAllocator() = default;
IGeoInputStream::~IGeoInputStream() = default;

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, int, const char*)
{
    // posix_memalign refuses an alignment that is not a multiple of the pointer size, so 4 becomes
    // 8 on a 64-bit platform.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // A zero-byte request may yield null; asking for one byte keeps null as the sign of failure.
    if (size == 0)
        size = 1;
    void* memory = nullptr;
    if (posix_memalign(&memory, alignment, size) != 0)
        return nullptr;
    return memory;
}

void AnsiAllocator::Free(void* memory, const char*, int, const char*) { free(memory); }

namespace
{
AnsiAllocator g_FallbackAllocator;
std::atomic<IGeoAllocator*> g_Allocator{nullptr};
std::atomic<ErrorHandler> g_ErrorHandler{nullptr};
std::atomic<void*> g_ErrorUser{nullptr};
} // namespace

void SetMemoryAllocator(IGeoAllocator* allocator) { g_Allocator.store(allocator); }

IGeoAllocator* GetMemoryAllocator()
{
    IGeoAllocator* allocator = g_Allocator.load();
    return allocator ? allocator : &g_FallbackAllocator;
}

void* GeoAlloc(size_t size, size_t alignment, const char* file, int line, const char* what)
{
    return GetMemoryAllocator()->Allocate(size, alignment, file, line, what);
}

void GeoFree(void* memory, const char* file, int line, const char* what)
{
    if (memory)
        GetMemoryAllocator()->Free(memory, file, line, what);
}

void SetErrorHandler(ErrorHandler handler, void* user)
{
    // The user pointer goes in first, so a thread that already sees the new handler also finds its
    // pointer.
    g_ErrorUser.store(user);
    g_ErrorHandler.store(handler);
}

void GeoReportError(Severity severity, const char* format, ...)
{
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    ErrorHandler handler = g_ErrorHandler.load();
    if (handler)
        handler(severity, message, g_ErrorUser.load());
    else
        fprintf(stderr, "Enlighten: %s\n", message);
}

bool IGeoInputStream::Skip(int64_t bytes)
{
    if (bytes < 0)
        return false;
    return SetPosition(GetPosition() + bytes);
}

// Delivers whole elements only: with 10 bytes left, a request for 3 elements of 4 bytes gives 2,
// moves the position by 8 and changes both flags. Neither flag is reset later, not even by
// SetPosition.
size_t MemoryInputStream::Read(void* destination, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    size_t available = m_Position < int64_t(m_Size) ? m_Size - size_t(m_Position) : 0;
    size_t whole = available / elementSize;
    size_t delivered = whole < count ? whole : count;
    if (delivered < count)
    {
        m_Eof = true;
        m_Ok = false;
    }
    if (delivered == 0)
        return 0;
    memcpy(destination, m_Bytes + m_Position, delivered * elementSize);
    m_Position += int64_t(delivered * elementSize);
    return delivered;
}

bool MemoryInputStream::SetPosition(int64_t position)
{
    if (position < 0)
        return false;
    // A position past the end is accepted; the next non-empty Read then delivers nothing and marks
    // the end.
    m_Position = position;
    return true;
}

// Normal values move from exponent bias 15 to 127, hence the 112: 0x3c00 has exponent 15, which
// becomes 127 and gives 1.0.
float HalfToFloat(uint16_t half)
{
    uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1fu;
    uint32_t mantissa = half & 0x3ffu;
    uint32_t bits;
    if (exponent == 0)
    {
        // Zero and subnormals: mantissa x 2^-24, exact in single precision.
        float magnitude = float(mantissa) * (1.0f / 16777216.0f);
        memcpy(&bits, &magnitude, 4);
        bits |= sign;
    }
    else if (exponent == 31)
        bits = sign | 0x7f800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    uint32_t exponent = (bits >> 23) & 0xffu;
    uint32_t mantissa = bits & 0x7fffffu;
    if (exponent == 255)
        return uint16_t(sign | 0x7c00u | (mantissa ? 0x200u : 0u));
    float magnitude = std::fabs(value);
    if (magnitude > 65504.0f)
        return uint16_t(sign | 0x7c00u);
    if (magnitude < 5.9604644775390625e-8f) // below the smallest subnormal, 2^-24
        return sign;
    if (magnitude < 6.103515625e-5f) // the subnormal range, below 2^-14
    {
        // A value just under 2^-14 may round up to 1024, or 0x0400, which is the pattern of the
        // smallest normal half, so the carry needs no extra case.
        uint32_t subnormal = uint32_t(std::lround(double(magnitude) * 16777216.0));
        return uint16_t(sign | subnormal);
    }
    // For 1.5 the exponent 127 becomes 15 and the mantissa 0x400000 shifts down to 0x200, giving
    // 0x3e00.
    int32_t halfExponent = int32_t(exponent) - 127 + 15;
    return uint16_t(sign | uint32_t(halfExponent << 10) | (mantissa >> 13));
}
} // namespace Geo
