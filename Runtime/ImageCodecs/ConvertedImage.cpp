/*
 * Chooses at construction between standing in for the source and converting into a new image, and
 * records which, so that the destructor frees only the latter.
 */
#include "Runtime/ImageCodecs/ConvertedImage.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"

namespace morix
{
ConvertedImage::ConvertedImage(const ImageBuffer& source, TextureFormat format)
{
    if (!source.IsValid())
    {
        MORIX_LOG_ERROR("Image encoding failed: the image has no pixels");
        return;
    }
    if (source.GetFormat() == format)
    {
        // m_Owned stays false, so the source's pixels are left to their owner.
        m_Image = source;
        return;
    }
    m_Image.Reformat(source.GetWidth(), source.GetHeight(), format, true);
    m_Owned = true;
    if (m_Image.IsValid())
        BlitImage(source, m_Image, kBlitModeCopy);
}

ConvertedImage::~ConvertedImage()
{
    if (m_Owned)
        m_Image.Free();
}
} // namespace morix
