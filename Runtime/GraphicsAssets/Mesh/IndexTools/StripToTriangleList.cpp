/*
 * Turns strips into triangle lists, either in memory the caller has sized or at the end of a
 * dynamic_array. The public overloads only pick the index widths and forward to the templates
 * above them. Counting and converting share one degenerate test, so the count made first matches
 * what the conversion then writes; a rule added to one must be added to the other.
 */
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"

namespace morix
{
namespace
{
template<class Index>
bool IsDegenerateStripTriangle(const Index* strip, uint32_t position)
{
    return strip[position] == strip[position + 1] || strip[position] == strip[position + 2] || strip[position + 1] == strip[position + 2];
}

template<class Source, class Destination>
void ConvertStrip(const Source* strip, uint32_t count, Destination* destination)
{
    if (count < 3)
        return;
    for (uint32_t position = 0; position + 2 < count; ++position)
    {
        if (IsDegenerateStripTriangle(strip, position))
            continue;
        // Skipped positions still count towards the parity. In 0 1 2 2 3 4, positions 1 and 2 are
        // degenerate and position 3 is odd, so the output is 0 1 2 and 3 2 4.
        const bool odd = (position & 1) != 0;
        *destination++ = static_cast<Destination>(strip[odd ? position + 1 : position]);
        *destination++ = static_cast<Destination>(strip[odd ? position : position + 1]);
        *destination++ = static_cast<Destination>(strip[position + 2]);
    }
}

template<class Index>
uint32_t CountTriangles(const Index* strip, uint32_t count)
{
    if (count < 3)
        return 0;
    uint32_t triangles = 0;
    for (uint32_t position = 0; position + 2 < count; ++position)
        triangles += IsDegenerateStripTriangle(strip, position) ? 0 : 1;
    return triangles;
}

template<class Source, class Destination>
void AppendStrip(const Source* strip, uint32_t count, dynamic_array<Destination>& list)
{
    const uint32_t triangles = CountTriangles(strip, count);
    const size_t first = list.size();
    // Growing may move the list's storage, so strip must not point into list.
    list.resize_initialized(first + static_cast<size_t>(triangles) * 3, Destination(0));
    // Any other size means the list did not grow as asked, and converting would write past its
    // end.
    if (list.size() != first + static_cast<size_t>(triangles) * 3)
        return;
    ConvertStrip(strip, count, list.data() + first);
}
} // namespace

void StripToTriangleList(const uint32_t* strip, uint32_t count, uint32_t* destination) { ConvertStrip(strip, count, destination); }
void StripToTriangleList(const uint16_t* strip, uint32_t count, uint32_t* destination) { ConvertStrip(strip, count, destination); }
// 16-bit output is offered for 16-bit strips only, so the cast in ConvertStrip never cuts an index
// short.
void StripToTriangleList(const uint16_t* strip, uint32_t count, uint16_t* destination) { ConvertStrip(strip, count, destination); }

uint32_t CountStripTriangles(const uint16_t* strip, uint32_t count) { return CountTriangles(strip, count); }
uint32_t CountStripTriangles(const uint32_t* strip, uint32_t count) { return CountTriangles(strip, count); }

void AppendStripAsTriangleList(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& list) { AppendStrip(strip, count, list); }
void AppendStripAsTriangleList(const uint16_t* strip, uint32_t count, dynamic_array<uint32_t>& list) { AppendStrip(strip, count, list); }
void AppendStripAsTriangleList(const uint32_t* strip, uint32_t count, dynamic_array<uint32_t>& list) { AppendStrip(strip, count, list); }
} // namespace morix
