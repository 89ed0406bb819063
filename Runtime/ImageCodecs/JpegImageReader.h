#pragma once
// The JPEG reader over libjpeg-turbo (the libjpeg 6.2 interface). Decode writes 8-bit pixels
// as RGB24, BGR24, RGBA32, ARGB32 or BGRA32 (alpha 255); any other format fails the reader,
// and so does a picture the library cannot turn into RGB (CMYK). A stream that ends early
// reads on as the end-of-image code, so a cut picture decodes to its full height with the
// library's one warning; the library's warnings are logged as warnings, its errors as errors.
//
// Threads: see ImageReader.h.

#include "Runtime/ImageCodecs/ImageReader.h"

namespace morix
{
class JpegImageReader : public ImageReader
{
public:
    // The source buffer: what one fill asks of the byte source, and the two bytes of the
    // end-of-image code appended after a short fill.
    static constexpr size_t kFillBytes = 65536;
    static constexpr size_t kSourceBufferBytes = kFillBytes + 2;

    JpegImageReader() = default;
    ~JpegImageReader() override;

    void ReadHeader() override;
    void Decode(void* pixels, int32_t rowBytes, bool flip, TextureFormat format) override;

    // The library's state with the source buffer, defined in the source.
    struct State;

private:
    void DestroyLibraryState();
    State* GetState() const { return static_cast<State*>(m_LibraryState); }
};
} // namespace morix
