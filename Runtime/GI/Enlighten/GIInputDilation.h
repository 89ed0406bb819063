#pragma once
// The albedo and emission images the meta pass renders (at twice a system's resolution) filled
// and halved before they reach the kit. Only texels some surface covered hold a value (alpha not
// zero); a dilation pass fills each uncovered texel from the covered ones of its 3 x 3
// neighbourhood inside the image, weighted by their alpha, and with a chart map only from those
// of the centre's chart, so that filtering at chart borders does not pull in black. A halving
// averages 2 x 2 blocks in place. Albedo texels are 8-bit RGBA (4 bytes, R G B A); emission
// texels half-float RGBA (8 bytes); rows packed. The arithmetic is single precision.
//
// A chart map must hold a value per texel with the image's row length: one of another width,
// or with fewer rows, is not used (the dilation then ignores charts). An image under 2 x 2
// texels is not halved: the destination then receives it as it is.
//
// Threads: any thread; nothing is shared.

#include <cstdint>

namespace morix
{
class ImageBuffer;
struct GITexelImage;

// The source's width x height texels dilated dilationCount times, then halved downsampleCount
// times, into destination ((width >> k) x (height >> k) texels, packed). False (destination
// untouched) when the scratch buffers cannot be had or the source holds no pixels.
bool DilateAndDownsampleAlbedo(const ImageBuffer& source, int32_t downsampleCount, int32_t dilationCount, void* destination,
                               const GITexelImage* chartMap);
bool DilateAndDownsampleEmission(const ImageBuffer& source, int32_t downsampleCount, int32_t dilationCount, void* destination,
                                 const GITexelImage* chartMap);

// One pass from current into other; then the two are swapped, so that current holds the result.
// Texels of other that the pass does not write keep what they held.
void DilateAlbedoPass(uint8_t*& current, uint8_t*& other, int32_t width, int32_t height, int32_t rowLength, const GITexelImage* chartMap);
void DilateEmissionPass(uint8_t*& current, uint8_t*& other, int32_t width, int32_t height, int32_t rowLength, const GITexelImage* chartMap);

// Halves width x height texels (rows of rowLength) in place: (width / 2) x (height / 2) texels,
// rows packed, from the start of the buffer.
void DownsampleAlbedo2x(uint8_t* texels, int32_t width, int32_t height, int32_t rowLength);
void DownsampleEmission2x(uint8_t* texels, int32_t width, int32_t height, int32_t rowLength);
} // namespace morix
