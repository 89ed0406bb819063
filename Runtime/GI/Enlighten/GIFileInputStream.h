#pragma once
// GIFileInputStream: the kit's input stream over an open file of the GI data. Small reads
// (heads, block words) come from a 4,096-byte window of the file's page around the read
// position; reads the window cannot hold go straight into the caller's memory, in pieces of
// at most 512 MB. The stream never closes its file; it lives on its reader's stack for one
// read.
//
// Threads: the thread of its reader.

#include <cstdint>

#include "PlatformLayers/Enlighten/GeoCore.h"

namespace morix
{
class VfsFile;

class GIFileInputStream : public Geo::IGeoInputStream
{
public:
    static constexpr uint64_t kWindowBytes = 4096;
    static constexpr uint64_t kLargestPiece = 536870912;

    explicit GIFileInputStream(VfsFile& file);
    ~GIFileInputStream() override;

    // The whole elements that arrived (count on success); the position moves by the bytes
    // that arrived. A read the file cannot deliver at all clears the ok flag; a short one
    // sets the end-of-data flag.
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return m_Position; }
    // Moves the position without reading (a negative one is refused).
    bool SetPosition(int64_t position) override;
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }

    // The file's length, and the bytes from the position to its end (0 past it): what the
    // readers hold a stored length against before they allocate for it. A read that reached
    // the end tells the length; otherwise the file is asked once.
    uint64_t GetLength();
    uint64_t GetBytesLeft();

private:
    VfsFile& m_File;
    bool m_Ok = true;
    bool m_Eof = false;
    int64_t m_Position = 0;
    uint64_t m_WindowStart = 0;
    uint64_t m_WindowLength = 0;
    uint64_t m_Length = 0;
    bool m_LengthKnown = false;
    uint8_t m_Window[kWindowBytes];
};
} // namespace morix
