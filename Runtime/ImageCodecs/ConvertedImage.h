#pragma once
// An image in the format a writer takes: the source itself when it is in that format already,
// else a temporary copy converted by the blitter (same size, no resampling), freed with this
// object. Not valid when the source has no pixels.
//
// Threads: one at a time.

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
class ConvertedImage
{
public:
    ConvertedImage(const ImageBuffer& source, TextureFormat format);
    ~ConvertedImage();
    ConvertedImage(const ConvertedImage&) = delete;
    ConvertedImage& operator=(const ConvertedImage&) = delete;

    bool IsValid() const { return m_Image.IsValid(); }
    const ImageBuffer& Get() const { return m_Image; }

private:
    ImageBuffer m_Image;
    bool m_Owned = false;
};
} // namespace morix
