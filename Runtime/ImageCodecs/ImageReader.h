#pragma once
// ImageReader: the base of the PNG and JPEG readers. One reader serves one decode, usually on
// the caller's stack: Start (or ReadFromMemory) reads the header, so width and height are
// known before the caller makes room for the pixels; Decode then writes 8-bit pixels of one
// TextureFormat into rows of the caller's row bytes, bottom-up when flip is set (the engine
// keeps images bottom-up; files store them top-down).
//
// Every failure (a damaged, truncated or foreign stream, an image above the reader's size
// limit, a destination format the reader cannot write) is logged as an error and leaves the
// reader failed, with width and height 0; Decode on a failed reader writes nothing. Nothing is
// ever written outside height rows of the row bytes the caller gives, and only when those rows
// are wide enough for width pixels of the format.
//
// Threads: a reader belongs to one thread; any number of readers may run at once.

#include <cstddef>
#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
class ImageReader
{
public:
    // Delivers up to count bytes into destination; answers the bytes delivered (fewer only at
    // the end of the source).
    using ReadFunction = size_t (*)(void* userData, void* destination, size_t count);

    // The largest width or height a reader accepts unless told otherwise: the largest texture.
    static constexpr uint32_t kDefaultMaximumSize = 16384;

    ImageReader() = default;
    virtual ~ImageReader() = default;
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // Stores the source, then reads the header.
    virtual void Start(void* userData, ReadFunction read);
    virtual void ReadHeader() = 0;
    virtual void Decode(void* pixels, int32_t rowBytes, bool flip, TextureFormat format) = 0;

    // Reads from a block of memory, which must outlive the reader; null data fails the reader.
    static void ReadFromMemory(ImageReader& reader, const void* data, size_t size);
    // The read function of a memory block (user data: the reader's MemoryBlock).
    static size_t ReadFromMemoryBlock(void* userData, void* destination, size_t count);

    // Sets the size limit; it applies to the next Start.
    void SetMaximumSize(uint32_t maximumSize) { m_MaximumSize = maximumSize; }

    bool IsFailed() const { return m_Failed; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

protected:
    struct MemoryBlock
    {
        const uint8_t* pointer = nullptr;
        size_t remaining = 0;
    };

    // Marks the reader failed and clears the size (the library's handlers have logged why).
    // The caller destroys the library state.
    void Fail();
    // Whether rows of rowBytes bytes hold width pixels of bytesPerPixel bytes.
    bool RowsHoldPixels(void* pixels, int32_t rowBytes, uint32_t bytesPerPixel) const;
    // Where file row i goes: row i, or row height - 1 - i when flipping.
    uint8_t* DestinationRow(void* pixels, int32_t rowBytes, bool flip, uint32_t fileRow) const;
    size_t ReadBytes(void* destination, size_t count) { return m_Read(m_UserData, destination, count); }

    bool m_Failed = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    void* m_UserData = nullptr;
    ReadFunction m_Read = nullptr;
    MemoryBlock m_Memory;
    // The library's state: PNG read and info structures; JPEG decompression structure and its
    // error manager with the jump buffer.
    void* m_LibraryState = nullptr;
    void* m_LibraryCompanion = nullptr;
    uint32_t m_MaximumSize = kDefaultMaximumSize;
};
} // namespace morix
