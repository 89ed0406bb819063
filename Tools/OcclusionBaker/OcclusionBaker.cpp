/*
 * Packs a scene description into one byte block: a header of eight 32-bit words, then objects,
 * cells, gates and triangles in that order. BakeOcclusionData builds the records first, because
 * the header holds their size and CRC. AddQuad and AddSolidBox fill the triangle list beforehand.
 */
#include "Tools/OcclusionBaker/OcclusionBaker.h"

#include <zlib.h>

#include <cstring>

namespace morix
{
namespace
{
// Appends the bytes as they lie in memory, so numbers take the byte order of the machine that runs
// the baker.
void Put(std::vector<uint8_t>& out, const void* value, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(value);
    out.insert(out.end(), p, p + bytes);
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) { Put(out, &value, 4); }

// Writes the components one by one, which keeps any padding of Vec3 out of the data.
void PutVec3(std::vector<uint8_t>& out, const occlusion::Vec3& v)
{
    Put(out, &v.x, 4);
    Put(out, &v.y, 4);
    Put(out, &v.z, 4);
}
} // namespace

void OcclusionBakeDescription::AddQuad(const occlusion::Vec3& a, const occlusion::Vec3& b, const occlusion::Vec3& c, const occlusion::Vec3& d)
{
    triangles.insert(triangles.end(), {a, b, c, a, c, d});
}

void OcclusionBakeDescription::AddSolidBox(const occlusion::Box& box)
{
    const occlusion::Vec3& n = box.min;
    const occlusion::Vec3& x = box.max;
    // Bits 0, 1 and 2 of i pick the maximum of x, y and z: corner(5) is max x, min y, max z.
    // Neighbours in the AddQuad calls below differ in one bit, so each quad runs around its face.
    auto corner = [&](int i) { return occlusion::Vec3{(i & 1) ? x.x : n.x, (i & 2) ? x.y : n.y, (i & 4) ? x.z : n.z}; };
    AddQuad(corner(0), corner(1), corner(3), corner(2)); // z min
    AddQuad(corner(4), corner(5), corner(7), corner(6)); // z max
    AddQuad(corner(0), corner(1), corner(5), corner(4)); // y min
    AddQuad(corner(2), corner(3), corner(7), corner(6)); // y max
    AddQuad(corner(0), corner(2), corner(6), corner(4)); // x min
    AddQuad(corner(1), corner(3), corner(7), corner(5)); // x max
}

std::vector<uint8_t> BakeOcclusionData(const OcclusionBakeDescription& description)
{
    std::vector<uint8_t> body;
    for (const OcclusionBakeObject& object : description.objects)
    {
        PutVec3(body, object.bounds.min);
        PutVec3(body, object.bounds.max);
        Put(body, &object.userValue, 4);
    }
    for (const occlusion::Box& cell : description.cells)
    {
        PutVec3(body, cell.min);
        PutVec3(body, cell.max);
    }
    for (const occlusion::Gate& gate : description.gates)
    {
        for (const occlusion::Vec3& corner : gate.corners)
            PutVec3(body, corner);
        Put(body, &gate.userValue, 4);
        Put(body, &gate.cellA, 4);
        Put(body, &gate.cellB, 4);
    }
    // Corners beyond the last full triangle are dropped: 7 corners give 2 triangles, so 6 corners
    // are written.
    const size_t triangleCount = description.triangles.size() / 3;
    for (size_t i = 0; i < triangleCount * 3; ++i)
        PutVec3(body, description.triangles[i]);

    std::vector<uint8_t> out;
    out.reserve(occlusion::kHeaderBytes + body.size());
    PutU32(out, occlusion::kMagic);
    PutU32(out, occlusion::kFormatVersion);
    PutU32(out, static_cast<uint32_t>(occlusion::kHeaderBytes + body.size()));
    PutU32(out, static_cast<uint32_t>(description.objects.size()));
    PutU32(out, static_cast<uint32_t>(description.cells.size()));
    PutU32(out, static_cast<uint32_t>(description.gates.size()));
    PutU32(out, static_cast<uint32_t>(triangleCount));
    // The CRC covers the body alone, not the header words; an empty body gives 0.
    PutU32(out, static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size()))));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
} // namespace morix
