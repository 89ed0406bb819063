/*
 * Cooks point clouds and triangle lists into a byte format, reads them back, and builds the mesh
 * and height field objects that Bullet's collision shapes are made from. A convex description goes
 * through ReadPoints, ComputeHull and WriteCooked; ReadCooked later checks the same layout before
 * a ConvexMesh or TriangleMesh takes over the vectors. Height fields skip cooking and load their
 * samples directly. CreateMeshShape then wraps a mesh for Bullet, and BulletOffset supplies the
 * shift a height field needs. Meshes are reference counted, and Bullet reads triangle and height
 * data in place, so a mesh has to outlive the shapes made from it.
 */
#include "PlatformLayers/PhysicsEngine/Geometry/GeometryInternal.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cstring>

namespace physx
{
namespace engine
{

// ---- Mesh objects ---------------------------------------------------------------------------

ConvexMesh::ConvexMesh(Vector<PxVec3>&& vertices, Vector<PxU32>&& triangles)
    : m_Vertices(std::move(vertices))
    , m_Triangles(std::move(triangles))
{
    // Volume, centre and inertia of the closed hull from its tetrahedra about the origin.
    double volume = 0, cx = 0, cy = 0, cz = 0;
    // Second moments, the integrals of x*x, x*y and so on over the solid. They are summed about
    // the origin first and moved to the centre once that is known.
    double xx = 0, yy = 0, zz = 0, xy = 0, yz = 0, zx = 0;
    // Needs outward winding: each triangle and the origin span a signed tetrahedron, and the parts
    // lying outside the hull cancel. The bound t + 2 leaves out an incomplete last triple.
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const PxVec3& a = m_Vertices[m_Triangles[t]];
        const PxVec3& b = m_Vertices[m_Triangles[t + 1]];
        const PxVec3& c = m_Vertices[m_Triangles[t + 2]];
        // Signed volume: the corners (1,0,0), (0,1,0), (0,0,1) give 1/6, and swapping two of them
        // gives -1/6.
        const double v = a.dot(b.cross(c)) / 6.0;
        volume += v;
        // A tetrahedron's centroid is the mean of its four corners. The fourth is the origin, so
        // it adds nothing to the sum but still counts in the division by 4.
        cx += v * (a.x + b.x + c.x) / 4.0;
        cy += v * (a.y + b.y + c.y) / 4.0;
        cz += v * (a.z + b.z + c.z) / 4.0;
        // Exact integral of p*q over the tetrahedron, from the corner values of the two
        // coordinates. For the unit corners above, xx is (1/6)/20 * 2 = 1/60.
        auto second = [&](double p0, double p1, double p2, double q0, double q1, double q2) {
            return v / 20.0 * (2 * (p0 * q0 + p1 * q1 + p2 * q2) + p0 * q1 + p0 * q2 + p1 * q0 + p1 * q2 + p2 * q0 + p2 * q1);
        };
        xx += second(a.x, b.x, c.x, a.x, b.x, c.x);
        yy += second(a.y, b.y, c.y, a.y, b.y, c.y);
        zz += second(a.z, b.z, c.z, a.z, b.z, c.z);
        xy += second(a.x, b.x, c.x, a.y, b.y, c.y);
        yz += second(a.y, b.y, c.y, a.z, b.z, c.z);
        zx += second(a.z, b.z, c.z, a.x, b.x, c.x);
    }
    m_Volume = static_cast<PxReal>(volume);
    // The sums are weighted by volume, so the centre is their quotient. The test keeps a mesh
    // without volume from dividing by zero.
    if (volume > 0)
    {
        cx /= volume;
        cy /= volume;
        cz /= volume;
    }
    m_Centre = PxVec3(float(cx), float(cy), float(cz));
    // Second moments about the centre, then the inertia tensor.
    xx -= volume * cx * cx;
    yy -= volume * cy * cy;
    zz -= volume * cz * cz;
    // Parallel axis theorem: moving a moment to the centre takes away volume times the product of
    // the centre's two coordinates. This needs cx, cy and cz already divided by the volume.
    xy -= volume * cx * cy;
    yz -= volume * cy * cz;
    zx -= volume * cz * cx;
    // The diagonal holds the sums of the two other axes' moments, the rest the negated products.
    // The matrix is symmetric, so row or column order reads the same.
    const double inertia[9] = {yy + zz, -xy, -zx, -xy, xx + zz, -yz, -zx, -yz, xx + yy};
    for (int i = 0; i < 9; ++i)
        m_Inertia[i] = static_cast<PxReal>(inertia[i]);
    // Both corners start at the first vertex, not at the origin, so a mesh lying away from the
    // origin doesn't get bounds stretched to it.
    m_Bounds = {m_Vertices.empty() ? PxVec3() : m_Vertices[0], m_Vertices.empty() ? PxVec3() : m_Vertices[0]};
    for (const PxVec3& p : m_Vertices)
    {
        m_Bounds.minimum = PxVec3(std::min(m_Bounds.minimum.x, p.x), std::min(m_Bounds.minimum.y, p.y), std::min(m_Bounds.minimum.z, p.z));
        m_Bounds.maximum = PxVec3(std::max(m_Bounds.maximum.x, p.x), std::max(m_Bounds.maximum.y, p.y), std::max(m_Bounds.maximum.z, p.z));
    }
}

// Reports values for a density of one, so mass equals volume; for another density both mass and
// inertia scale by it. The inertia is about localCenterOfMass, not about the mesh's origin.
void ConvexMesh::getMassInformation(PxReal& mass, PxReal localInertia[9], PxVec3& localCenterOfMass) const
{
    mass = m_Volume;
    std::memcpy(localInertia, m_Inertia, sizeof(m_Inertia));
    localCenterOfMass = m_Centre;
}

// fetch_sub returns the count before the subtraction, so exactly one caller sees 1 and destroys
// the object, even when several threads release together. The object must not be touched after
// this call.
void MeshReference::releaseReference()
{
    if (m_References.fetch_sub(1) == 1)
        destroy();
}

// Delete matches the New that ReadConvexMesh creates the mesh with.
void ConvexMesh::destroy() { Delete(this); }

// Takes over the vectors, then builds Bullet's view and its tree on top of them. Indices must
// already lie below the vertex count, which ReadCooked and prepareTriangles check before they hand
// them over.
TriangleMesh::TriangleMesh(Vector<PxVec3>&& vertices, Vector<PxU32>&& triangles, Vector<PxU32>&& remap, bool sixteenBit)
    : m_Vertices(std::move(vertices))
    , m_Triangles(std::move(triangles))
    , m_Remap(std::move(remap))
    , m_SixteenBit(sixteenBit)
{
    // The 16-bit copy exists beside the 32-bit indices, which Bullet uses in both cases. The cast
    // loses nothing as long as there are at most 65536 vertices, whose highest index is 65535.
    if (m_SixteenBit)
    {
        m_Triangles16.resize(m_Triangles.size());
        for (size_t i = 0; i < m_Triangles.size(); ++i)
            m_Triangles16[i] = static_cast<PxU16>(m_Triangles[i]);
    }
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(m_Triangles.size() / 3);
    // Bullet stores these pointers and does not copy the data. m_Triangles and m_Vertices must
    // therefore keep their storage, with no resizing, for as long as m_Shape lives.
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_Triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(PxU32);
    part.m_numVertices = static_cast<int>(m_Vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_Vertices.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    m_Array = new btTriangleIndexVertexArray();
    m_Array->addIndexedMesh(part, PHY_INTEGER);
    // Builds the bounding volume tree at once, with quantised boxes, so the indexed mesh has to be
    // added to the array before this line.
    m_Shape = new btBvhTriangleMeshShape(m_Array, true, true);
    m_Bounds = {m_Vertices.empty() ? PxVec3() : m_Vertices[0], m_Vertices.empty() ? PxVec3() : m_Vertices[0]};
    for (const PxVec3& p : m_Vertices)
    {
        m_Bounds.minimum = PxVec3(std::min(m_Bounds.minimum.x, p.x), std::min(m_Bounds.minimum.y, p.y), std::min(m_Bounds.minimum.z, p.z));
        m_Bounds.maximum = PxVec3(std::max(m_Bounds.maximum.x, p.x), std::max(m_Bounds.maximum.y, p.y), std::max(m_Bounds.maximum.z, p.z));
    }
}

TriangleMesh::~TriangleMesh()
{
    // The shape refers to the array, so the shape goes first. The vectors both point into are
    // members and are destroyed after this body.
    delete m_Shape;
    delete m_Array;
}

void TriangleMesh::destroy() { Delete(this); }

// Samples are stored row by row. Both arrays get their full size before load, which writes by
// index and does not grow them.
HeightField::HeightField(const PxHeightFieldDesc& desc) : m_Rows(desc.nbRows), m_Columns(desc.nbColumns), m_Thickness(desc.thickness)
{
    m_Samples.resize(static_cast<size_t>(m_Rows) * m_Columns);
    m_BulletHeights.resize(m_Samples.size());
    load(desc, 0, 0);
}

// Copies a block of samples into the field at the given start, then derives Bullet's heights, the
// range and the split again from the whole field. The block must fit: modifySamples checks that,
// and the constructor passes the field's own size.
void HeightField::load(const PxHeightFieldDesc& desc, PxU32 startRow, PxU32 startColumn)
{
    const auto* bytes = static_cast<const PxU8*>(desc.samples.data);
    // A stride of 0 means tightly packed samples.
    const PxU32 stride = desc.samples.stride ? desc.samples.stride : sizeof(PxHeightFieldSample);
    for (PxU32 r = 0; r < desc.nbRows; ++r)
    {
        for (PxU32 c = 0; c < desc.nbColumns; ++c)
        {
            PxHeightFieldSample sample;
            // The source is indexed by the block's width and the target by the field's. For a 2 by
            // 3 block placed at row 4, column 5 of a field 10 wide, its sample (1, 2) is read from
            // index 5 and written to index 57. memcpy copes with a source that isn't aligned.
            std::memcpy(&sample, bytes + (static_cast<size_t>(r) * desc.nbColumns + c) * stride, sizeof(sample));
            m_Samples[static_cast<size_t>(startRow + r) * m_Columns + startColumn + c] = sample;
        }
    }
    // Bullet walks its grid with x fastest: x along rows here, so its array is the transpose.
    int tessellated = 0;
    // The range starts inverted at the ends of the 16-bit scale, so the first sample sets both
    // values. It is rebuilt from nothing because a block may have overwritten the old lowest or
    // highest sample.
    m_MinHeight = 32767;
    m_MaxHeight = -32768;
    for (PxU32 r = 0; r < m_Rows; ++r)
    {
        for (PxU32 c = 0; c < m_Columns; ++c)
        {
            const PxHeightFieldSample& s = m_Samples[static_cast<size_t>(r) * m_Columns + c];
            // With 3 rows and 4 columns, sample (2, 1) sits at 2 * 4 + 1 = 9 in m_Samples and at 1
            // * 3 + 2 = 5 here.
            m_BulletHeights[static_cast<size_t>(c) * m_Rows + r] = s.height;
            m_MinHeight = std::min<PxI32>(m_MinHeight, s.height);
            m_MaxHeight = std::max<PxI32>(m_MaxHeight, s.height);
            // Each sample votes one up or one down; a tie ends at 0 and counts as tessellated.
            tessellated += s.tessFlag() ? 1 : -1;
        }
    }
    // Bullet splits every cell the same way: the samples' majority decides.
    m_Tessellated = tessellated >= 0;
    // Moves with each load, so a revision remembered from earlier tells that heights, range or
    // split may have changed since.
    ++m_Revision;
}

void HeightField::destroy() { Delete(this); }

// Unsigned arguments make one comparison per axis enough; a position outside the field yields a
// default sample instead of a read past the array.
PxHeightFieldSample HeightField::getSample(PxU32 row, PxU32 column) const
{
    if (row >= m_Rows || column >= m_Columns)
        return PxHeightFieldSample();
    return m_Samples[static_cast<size_t>(row) * m_Columns + column];
}

// Height in raw sample units at a position measured in cells, x along rows and z along columns;
// the geometry's scales are not applied here. Positions outside the field are clamped to its edge,
// while non-finite ones give 0. It interpolates on the same triangles that Bullet collides with.
PxReal HeightField::getHeight(PxReal x, PxReal z) const
{
    if (!std::isfinite(x) || !std::isfinite(z) || m_Rows < 2 || m_Columns < 2)
        return 0.0f;
    x = std::max(0.0f, std::min(x, static_cast<PxReal>(m_Rows - 1)));
    z = std::max(0.0f, std::min(z, static_cast<PxReal>(m_Columns - 1)));
    // The cell index stops at the last cell, not the last sample. With 4 rows and x = 3, row is 2
    // and fx is 1, so row + 1 still exists.
    const PxU32 row = std::min(static_cast<PxU32>(x), m_Rows - 2), column = std::min(static_cast<PxU32>(z), m_Columns - 2);
    const PxReal fx = x - row, fz = z - column;
    const PxReal h00 = getSample(row, column).height, h10 = getSample(row + 1, column).height;
    const PxReal h01 = getSample(row, column + 1).height, h11 = getSample(row + 1, column + 1).height;
    // The split matters inside a cell. With h00 = 0, h10 = 10, h01 = 20, h11 = 40, fx = 0.75 and
    // fz = 0.25, this branch gives 7.5 + 7.5 = 15, the other one 7.5 + 5 = 12.5.
    if (m_Tessellated)
    {
        // Diagonal from (0, 0) to (1, 1).
        return fx >= fz ? h00 + (h10 - h00) * fx + (h11 - h10) * fz : h00 + (h11 - h01) * fx + (h01 - h00) * fz;
    }
    // Diagonal from (1, 0) to (0, 1).
    return fx + fz <= 1 ? h00 + (h10 - h00) * fx + (h01 - h00) * fz : h11 + (h01 - h11) * (1 - fx) + (h10 - h11) * (1 - fz);
}

// Replaces a block of samples in place and returns false, with the field untouched, if the block
// doesn't fit. A block needs at least two rows and two columns, since the description passes the
// same isValid as a whole field. The last argument has no effect.
bool HeightField::modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& desc, bool)
{
    // The signs are tested before the casts, and the sums are made in 64 bits so that a huge count
    // can't wrap around and pass.
    if (!desc.isValid() || startColumn < 0 || startRow < 0 || static_cast<PxU64>(startRow) + desc.nbRows > m_Rows ||
        static_cast<PxU64>(startColumn) + desc.nbColumns > m_Columns)
    {
        PX_INVALID_PARAMETER("PxHeightField::modifySamples: the region lies outside the field or is invalid");
        return false;
    }
    // load takes the row first, this method the column first.
    load(desc, static_cast<PxU32>(startRow), static_cast<PxU32>(startColumn));
    return true;
}

// Shift from the layer's origin to the centre of Bullet's shape, in scaled units; other geometry
// types get a default transform. With 5 rows and a row scale of 2 the x part is 0.5 * 4 * 2 = 4.
// The y part follows the current height range, so it goes stale when modifySamples changes that
// range.
PxTransform BulletOffset(const PxGeometryHolder& geometry)
{
    if (geometry.getType() != PxGeometryType::eHEIGHTFIELD)
        return PxTransform();
    const PxHeightFieldGeometry& g = geometry.heightField();
    const auto* field = static_cast<const HeightField*>(g.heightField);
    // Bullet centres its field on its bounds; the layer's sample (0, 0) sits at the origin.
    return PxTransform(PxVec3(0.5f * (field->getNbRows() - 1) * g.rowScale,
                              0.5f * static_cast<PxReal>(field->minHeight() + field->maxHeight()) * g.heightScale,
                              0.5f * (field->getNbColumns() - 1) * g.columnScale));
}

// Returns a new shape that the caller owns, or null for types that are not meshes. The mesh
// pointer inside the geometry must not be null.
btCollisionShape* CreateMeshShape(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eCONVEXMESH:
        {
            const auto& g = static_cast<const PxConvexMeshGeometry&>(geometry);
            const auto* mesh = static_cast<const ConvexMesh*>(g.convexMesh);
            auto* hull = new btConvexHullShape();
            // The scale is baked into the points, so the hull needs no local scaling. Passing
            // false puts off the bounds, which are then computed once after the loop and not per
            // point.
            for (PxU32 i = 0; i < mesh->getNbVertices(); ++i)
                hull->addPoint(ToBt(g.scale.transform(mesh->getVertices()[i])), false);
            hull->recalcLocalAabb();
            // Bullet's margin grows the hull; keep it at a millimetre.
            hull->setMargin(0.001f);
            return hull;
        }
        case PxGeometryType::eTRIANGLEMESH:
        {
            const auto& g = static_cast<const PxTriangleMeshGeometry&>(geometry);
            auto* mesh = static_cast<TriangleMesh*>(g.triangleMesh);
            // The wrapper only refers to the mesh's own shape, so one tree serves differently
            // scaled instances. Deleting the wrapper leaves the mesh's shape alone.
            return new btScaledBvhTriangleMeshShape(mesh->bulletShape(), ToBt(g.scale.scale));
        }
        case PxGeometryType::eHEIGHTFIELD:
        {
            const auto& g = static_cast<const PxHeightFieldGeometry&>(geometry);
            auto* field = static_cast<HeightField*>(g.heightField);
            // Bullet reads the heights through the pointer but copies the range and the split. A
            // shape made before modifySamples therefore sees new heights with the old range, and
            // has to be made anew to match. The 1 after the heights' range makes Y the up axis.
            auto* shape = new btHeightfieldTerrainShape(static_cast<int>(field->getNbRows()), static_cast<int>(field->getNbColumns()),
                                                        field->bulletHeights(), 1.0f, static_cast<btScalar>(field->minHeight()),
                                                        static_cast<btScalar>(field->maxHeight()), 1, field->tessellated());
            shape->setLocalScaling(btVector3(g.rowScale, g.heightScale, g.columnScale));
            return shape;
        }
        default: return nullptr;
    }
}

// Takes a reference on the mesh behind a geometry; types without a mesh have nothing to count.
// Each call needs one matching ReleaseGeometry. When replacing a geometry, acquire the new one
// first: if both use the same mesh, releasing first could destroy it.
void AcquireGeometry(const PxGeometryHolder& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eCONVEXMESH: static_cast<ConvexMesh*>(geometry.convexMesh().convexMesh)->acquireReference(); break;
        case PxGeometryType::eTRIANGLEMESH: static_cast<TriangleMesh*>(geometry.triangleMesh().triangleMesh)->acquireReference(); break;
        case PxGeometryType::eHEIGHTFIELD: static_cast<HeightField*>(geometry.heightField().heightField)->acquireReference(); break;
        default: break;
    }
}

void ReleaseGeometry(const PxGeometryHolder& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eCONVEXMESH: static_cast<ConvexMesh*>(geometry.convexMesh().convexMesh)->releaseReference(); break;
        case PxGeometryType::eTRIANGLEMESH: static_cast<TriangleMesh*>(geometry.triangleMesh().triangleMesh)->releaseReference(); break;
        case PxGeometryType::eHEIGHTFIELD: static_cast<HeightField*>(geometry.heightField().heightField)->releaseReference(); break;
        default: break;
    }
}

// ---- Cooked bytes ---------------------------------------------------------------------------

namespace
{

// Writes values in the chosen byte order and remembers failure: after one short write, ok stays
// false and later calls do nothing. Callers can write a whole mesh and check ok once at the end.
struct Writer
{
    Writer(PxOutputStream& s, bool big) : stream(s), bigEndian(big) {}
    void bytes(const void* data, PxU32 count)
    {
        if (ok && stream.write(data, count) != count)
            ok = false;
    }
    void u8(PxU8 value) { bytes(&value, 1); }
    void u16(PxU16 value)
    {
        // On a little-endian host 0x1234 becomes 0x3412 here, which lands in the stream as the
        // bytes 12 34.
        if (bigEndian)
            value = static_cast<PxU16>((value >> 8) | (value << 8));
        bytes(&value, 2);
    }
    void u32(PxU32 value)
    {
        if (bigEndian)
            value = __builtin_bswap32(value);
        bytes(&value, 4);
    }
    // Goes through u32 as raw bits, so floats get the same byte order as integers and keep their
    // exact value.
    void f32(float value)
    {
        PxU32 bits;
        std::memcpy(&bits, &value, 4);
        u32(bits);
    }
    PxOutputStream& stream;
    bool bigEndian;
    bool ok = true;
};

// Counterpart of Writer. Once a read comes up short, ok stays false and the stream is not asked
// again, so a chain of reads fails as a whole.
struct Reader
{
    explicit Reader(PxInputStream& s) : stream(s) {}
    bool bytes(void* data, PxU32 count) { return ok = ok && stream.read(data, count) == count; }
    bool u8(PxU8& value) { return bytes(&value, 1); }
    bool u16(PxU16& value)
    {
        if (!bytes(&value, 2))
            return false;
        if (bigEndian)
            value = static_cast<PxU16>((value >> 8) | (value << 8));
        return true;
    }
    bool u32(PxU32& value)
    {
        if (!bytes(&value, 4))
            return false;
        if (bigEndian)
            value = __builtin_bswap32(value);
        return true;
    }
    bool f32(float& value)
    {
        PxU32 bits;
        if (!u32(bits))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    PxInputStream& stream;
    // Stays false until ReadCooked has seen the flags byte; the header fields before it are single
    // bytes, which have no order.
    bool bigEndian = false;
    bool ok = true;
};

// These values are stored in the header, so changing one makes existing cooked data unreadable.
enum class CookedKind : PxU8
{
    Convex = 1,
    Triangles = 2
};

// The reader accepts exactly this number, so a change to the layout needs a new one to keep old
// bytes from being misread.
constexpr PxU8 kCookedVersion = 1;
constexpr PxU8 kFlagBigEndian = 1;
constexpr PxU8 kFlagSixteenBit = 2;

// Layout: 16 bytes of header, 12 per vertex, three indices per triangle, then 4 per remap entry. A
// tetrahedron without remap and with 32-bit indices takes 16 + 48 + 48 = 112 bytes. Any change
// here has to be mirrored in ReadCooked. On failure the stream may already hold part of the data.
bool WriteCooked(PxOutputStream& stream, CookedKind kind, bool bigEndian, bool sixteenBit, const Vector<PxVec3>& vertices,
                 const Vector<PxU32>& triangles, const Vector<PxU32>* remap)
{
    Writer out(stream, bigEndian);
    const char magic[4] = {'M', 'X', 'P', 'M'};
    out.bytes(magic, 4);
    out.u8(static_cast<PxU8>(kind));
    out.u8(kCookedVersion);
    out.u8(static_cast<PxU8>((bigEndian ? kFlagBigEndian : 0) | (sixteenBit ? kFlagSixteenBit : 0)));
    // Fills the header to 8 bytes before the counts; the reader consumes this byte and ignores its
    // value.
    out.u8(0);
    out.u32(static_cast<PxU32>(vertices.size()));
    out.u32(static_cast<PxU32>(triangles.size() / 3));
    for (const PxVec3& v : vertices)
    {
        out.f32(v.x);
        out.f32(v.y);
        out.f32(v.z);
    }
    for (PxU32 index : triangles)
    {
        if (sixteenBit)
            out.u16(static_cast<PxU16>(index));
        else
            out.u32(index);
    }
    // No count is written: the reader expects one entry per triangle for a triangle mesh and none
    // for a convex one.
    if (remap)
    {
        for (PxU32 entry : *remap)
            out.u32(entry);
    }
    return out.ok;
}

// Checks what it reads as it goes, so the mesh constructors can index without checks of their own.
// After a false return the output vectors may be partly filled and must be dropped.
bool ReadCooked(PxInputStream& stream, CookedKind expected, Vector<PxVec3>& vertices, Vector<PxU32>& triangles, Vector<PxU32>& remap,
                bool& sixteenBit)
{
    Reader in(stream);
    char magic[4];
    PxU8 kind = 0, version = 0, flags = 0, reserved = 0;
    if (!in.bytes(magic, 4) || std::memcmp(magic, "MXPM", 4) != 0 || !in.u8(kind) || !in.u8(version) || !in.u8(flags) || !in.u8(reserved))
        return false;
    if (kind != static_cast<PxU8>(expected) || version != kCookedVersion || (flags & ~(kFlagBigEndian | kFlagSixteenBit)) != 0)
        return false;
    // Has to be set before the counts, the first values wider than a byte.
    in.bigEndian = (flags & kFlagBigEndian) != 0;
    sixteenBit = (flags & kFlagSixteenBit) != 0;
    PxU32 vertexCount = 0, triangleCount = 0;
    if (!in.u32(vertexCount) || !in.u32(triangleCount))
        return false;
    // A convex mesh is held to the same 256 vertices that cookConvexMesh allows.
    const PxU32 vertexLimit = expected == CookedKind::Convex ? 256u : kPxCookedMaxVertices;
    // Sixteen bits can name 65536 vertices at most. The triangle limit must stay below a third of
    // the 32-bit range, because the index loop multiplies the count by 3.
    if (vertexCount == 0 || vertexCount > vertexLimit || triangleCount == 0 || triangleCount > kPxCookedMaxTriangles ||
        (sixteenBit && vertexCount > 65536))
        return false;
    // Grow as the bytes arrive, so a count past the data costs no more than the data.
    vertices.clear();
    for (PxU32 i = 0; i < vertexCount; ++i)
    {
        PxVec3 v;
        if (!in.f32(v.x) || !in.f32(v.y) || !in.f32(v.z) || !v.isFinite())
            return false;
        vertices.push_back(v);
    }
    triangles.clear();
    for (PxU32 i = 0; i < triangleCount * 3; ++i)
    {
        PxU32 index;
        if (sixteenBit)
        {
            PxU16 small;
            if (!in.u16(small))
                return false;
            index = small;
        }
        else if (!in.u32(index))
        {
            return false;
        }
        if (index >= vertexCount)
            return false;
        triangles.push_back(index);
    }
    remap.clear();
    if (expected == CookedKind::Triangles)
    {
        for (PxU32 i = 0; i < triangleCount; ++i)
        {
            PxU32 entry;
            // Entries number the source's triangles, of which cleaning may have dropped some, so
            // they can exceed triangleCount. If triangle 1 of three was dropped, two remain and
            // the remap is 0, 2. Only the general limit applies.
            if (!in.u32(entry) || entry >= kPxCookedMaxTriangles)
                return false;
            remap.push_back(entry);
        }
    }
    return true;
}

// Copies strided points into a packed vector, and refuses an empty set or a point that isn't
// finite. With a stride of 32, point 3 is read at byte 96; memcpy allows for unaligned data.
bool ReadPoints(const PxBoundedData& points, Vector<PxVec3>& out)
{
    if (!points.data || points.count == 0 || points.count > kPxCookedMaxVertices)
        return false;
    const PxU32 stride = points.stride ? points.stride : sizeof(PxVec3);
    if (stride < sizeof(PxVec3))
        return false;
    out.resize(points.count);
    for (PxU32 i = 0; i < points.count; ++i)
    {
        std::memcpy(&out[i], static_cast<const PxU8*>(points.data) + static_cast<size_t>(i) * stride, sizeof(PxVec3));
        if (!out[i].isFinite())
            return false;
    }
    return true;
}

// The hull's vertices and outward triangles (its faces fanned), or false.
bool ComputeHull(const Vector<PxVec3>& points, PxReal inflate, Vector<PxVec3>& vertices, Vector<PxU32>& triangles)
{
    btConvexHullComputer hull;
    // Needs at least one point, which ReadPoints ensures. A closed solid has four faces or more,
    // so fewer means the points lie in a plane or on a line.
    if (hull.compute(&points[0].x, sizeof(PxVec3), static_cast<int>(points.size()), 0, 0) < 0 || hull.faces.size() < 4)
        return false;
    if (inflate > 0)
    {
        // Each vertex pushed out along the normals of its faces: the hull of those points grows
        // every face by the skin width.
        Vector<PxVec3> grown;
        for (int f = 0; f < hull.faces.size(); ++f)
        {
            const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
            const btVector3 a = hull.vertices[first->getSourceVertex()];
            const btVector3 b = hull.vertices[first->getTargetVertex()];
            const btVector3 c = hull.vertices[first->getNextEdgeOfFace()->getTargetVertex()];
            // The edges run counter-clockwise seen from outside, so this normal points outward and
            // a positive inflate grows the hull.
            const btVector3 normal = (b - a).cross(c - a).normalized();
            const btConvexHullComputer::Edge* edge = first;
            // A corner is pushed once for each face it belongs to. With a skin of 0.1 the cube
            // corner (1, 1, 1) becomes (1.1, 1, 1), (1, 1.1, 1) and (1, 1, 1.1), so 8 corners turn
            // into 24 points, and the vertex limit is later checked against the grown hull.
            do
            {
                grown.push_back(ToPx(hull.vertices[edge->getSourceVertex()] + normal * inflate));
                edge = edge->getNextEdgeOfFace();
            } while (edge != first);
        }
        // The inflate of 0 ends the recursion after one level. The corners are then matched
        // against the grown points, not the original ones.
        return ComputeHull(grown, 0, vertices, triangles);
    }
    // Bullet's hull works in quantised coordinates: each vertex goes back to the input point it
    // stands for, so the hull's corners are the points given.
    vertices.clear();
    for (int i = 0; i < hull.vertices.size(); ++i)
    {
        const PxVec3 approximate = ToPx(hull.vertices[i]);
        PxVec3 nearest = points[0];
        for (const PxVec3& p : points)
        {
            if ((p - approximate).magnitudeSquared() < (nearest - approximate).magnitudeSquared())
                nearest = p;
        }
        // One output per hull vertex, in the hull's order, so the indices taken from the edges
        // below still fit.
        vertices.push_back(nearest);
    }
    triangles.clear();
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const int a = first->getSourceVertex();
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        // Fans the face from its first corner. For a quad 0, 1, 2, 3 this gives (0, 1, 2) and (0,
        // 2, 3), then stops at the edge that returns to 0; n corners make n - 2 triangles with the
        // face's winding.
        while (edge->getTargetVertex() != a)
        {
            triangles.push_back(static_cast<PxU32>(a));
            triangles.push_back(static_cast<PxU32>(edge->getSourceVertex()));
            triangles.push_back(static_cast<PxU32>(edge->getTargetVertex()));
            edge = edge->getNextEdgeOfFace();
        }
    }
    return true;
}

class Cooking final : public PxCooking
{
public:
    explicit Cooking(const PxCookingParams& params) : m_Params(params) {}
    void release() override { Delete(this); }
    void setParams(const PxCookingParams& params) override { m_Params = params; }
    const PxCookingParams& getParams() const override { return m_Params; }

    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, PxI32* condition) override
    {
        // Set to failure up front and cleared only after the last write, so each early return
        // reports 1.
        if (condition)
            *condition = 1;
        Vector<PxVec3> points, vertices;
        Vector<PxU32> triangles;
        if (!desc.isValid() || !ReadPoints(desc.points, points))
        {
            PX_INVALID_PARAMETER("PxCooking::cookConvexMesh: invalid descriptor");
            return false;
        }
        const PxReal inflate = desc.flags.isSet(PxConvexFlag::eINFLATE_CONVEX) ? m_Params.skinWidth : 0.0f;
        if (!ComputeHull(points, inflate, vertices, triangles))
        {
            PX_REPORT(PxErrorCode::eINTERNAL_ERROR, "PxCooking::cookConvexMesh: the points make no hull");
            return false;
        }
        // A hull over the limit is refused, not simplified. The cap of 256 matches what ReadCooked
        // accepts.
        if (vertices.size() > std::min<PxU32>(desc.vertexLimit, 256))
        {
            PX_REPORT(PxErrorCode::eINTERNAL_ERROR, "PxCooking::cookConvexMesh: the hull has %zu vertices, more than the limit %u",
                      vertices.size(), std::min<PxU32>(desc.vertexLimit, 256));
            return false;
        }
        if (!WriteCooked(stream, CookedKind::Convex, bigEndian(), false, vertices, triangles, nullptr))
            return false;
        if (condition)
            *condition = 0;
        return true;
    }

    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) override
    {
        Vector<PxVec3> vertices;
        Vector<PxU32> triangles, remap;
        if (!prepareTriangles(desc, vertices, triangles, remap))
            return false;
        // The 16-bit request is honoured only if the vertex count allows it; otherwise the indices
        // are written with 32 bits.
        return WriteCooked(stream, CookedKind::Triangles, bigEndian(),
                           vertices.size() <= 65536 && desc.flags.isSet(PxMeshFlag::e16_BIT_INDICES), vertices, triangles, &remap);
    }

    // Builds the mesh straight from the description, with the same preparation and index width
    // rule as cooking but no stream between. The insertion callback is not used.
    PxTriangleMesh* createTriangleMesh(const PxTriangleMeshDesc& desc, PxPhysicsInsertionCallback&) override
    {
        Vector<PxVec3> vertices;
        Vector<PxU32> triangles, remap;
        if (!prepareTriangles(desc, vertices, triangles, remap))
            return nullptr;
        return New<TriangleMesh>(std::move(vertices), std::move(triangles), std::move(remap),
                                 desc.flags.isSet(PxMeshFlag::e16_BIT_INDICES) && vertices.size() <= 65536);
    }

private:
    // The one target platform whose bytes are written in the opposite order.
    bool bigEndian() const { return m_Params.targetPlatform == PxPlatform::ePLAYSTATION3; }

    // Shared by cooking and direct creation: turns the description into 32-bit indices, checked
    // against the vertex count, and a remap with one source number for each triangle kept.
    bool prepareTriangles(const PxTriangleMeshDesc& desc, Vector<PxVec3>& vertices, Vector<PxU32>& triangles, Vector<PxU32>& remap) const
    {
        if (!desc.isValid() || !ReadPoints(desc.points, vertices))
        {
            PX_INVALID_PARAMETER("PxCooking::cookTriangleMesh: invalid descriptor");
            return false;
        }
        const bool sixteen = desc.flags.isSet(PxMeshFlag::e16_BIT_INDICES);
        const PxU32 stride = desc.triangles.stride ? desc.triangles.stride : (sixteen ? 6u : 12u);
        const auto* bytes = static_cast<const PxU8*>(desc.triangles.data);
        const bool clean = !m_Params.meshPreprocessParams.isSet(PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH);
        for (PxU32 t = 0; t < desc.triangles.count; ++t)
        {
            PxU32 index[3];
            for (int k = 0; k < 3; ++k)
            {
                if (sixteen)
                {
                    PxU16 small;
                    std::memcpy(&small, bytes + static_cast<size_t>(t) * stride + 2 * k, 2);
                    index[k] = small;
                }
                else
                {
                    std::memcpy(&index[k], bytes + static_cast<size_t>(t) * stride + 4 * k, 4);
                }
                if (index[k] >= vertices.size())
                {
                    PX_INVALID_PARAMETER("PxCooking::cookTriangleMesh: triangle %u names vertex %u of %zu", t, index[k], vertices.size());
                    return false;
                }
            }
            // Swapping two corners reverses the winding, (0, 1, 2) to (0, 2, 1), and with it the
            // normal.
            if (desc.flags.isSet(PxMeshFlag::eFLIPNORMALS))
                std::swap(index[1], index[2]);
            // Cleaning drops triangles without area; the remap keeps the source's numbering.
            if (clean)
            {
                const PxVec3 n = (vertices[index[1]] - vertices[index[0]]).cross(vertices[index[2]] - vertices[index[0]]);
                // Only an area of exactly zero is dropped, such as a repeated corner; very thin
                // triangles stay.
                if (n.magnitudeSquared() == 0)
                    continue;
            }
            triangles.insert(triangles.end(), index, index + 3);
            // If triangle 1 of four is dropped, the remap is 0, 2, 3. Without cleaning it is
            // simply 0, 1, 2, 3.
            remap.push_back(t);
        }
        // A valid description has at least one triangle, so this is reached only when cleaning
        // removed them all.
        if (triangles.empty())
        {
            PX_INVALID_PARAMETER("PxCooking::cookTriangleMesh: no triangle with an area");
            return false;
        }
        return true;
    }

    PxCookingParams m_Params;
};

} // namespace

// Returns a new mesh, or null with an error reported. The index width is not passed on, since
// ReadCooked has already widened the indices to 32 bits.
PxConvexMesh* ReadConvexMesh(PxInputStream& stream)
{
    Vector<PxVec3> vertices;
    Vector<PxU32> triangles, remap;
    bool sixteen = false;
    if (!ReadCooked(stream, CookedKind::Convex, vertices, triangles, remap, sixteen))
    {
        PX_INVALID_PARAMETER("PxPhysics::createConvexMesh: the cooked bytes are not a convex mesh the layer can read");
        return nullptr;
    }
    return New<ConvexMesh>(std::move(vertices), std::move(triangles));
}

PxTriangleMesh* ReadTriangleMesh(PxInputStream& stream)
{
    Vector<PxVec3> vertices;
    Vector<PxU32> triangles, remap;
    bool sixteen = false;
    if (!ReadCooked(stream, CookedKind::Triangles, vertices, triangles, remap, sixteen))
    {
        PX_INVALID_PARAMETER("PxPhysics::createTriangleMesh: the cooked bytes are not a triangle mesh the layer can read");
        return nullptr;
    }
    // Here the width is kept, because the mesh then holds a 16-bit copy of its indices as well.
    return New<TriangleMesh>(std::move(vertices), std::move(triangles), std::move(remap), sixteen);
}

PxHeightField* CreateHeightFieldObject(const PxHeightFieldDesc& desc)
{
    if (!desc.isValid())
    {
        PX_INVALID_PARAMETER("PxPhysics::createHeightField: invalid description");
        return nullptr;
    }
    return New<HeightField>(desc);
}

} // namespace engine

using namespace engine;

// Four points are the fewest that can enclose a volume. The hull has to be requested by flag, as
// the cooking always computes one from the points.
bool PxConvexMeshDesc::isValid() const
{
    return points.data != nullptr && points.count >= 4 && points.count <= kPxCookedMaxVertices &&
           (points.stride == 0 || points.stride >= sizeof(PxVec3)) && flags.isSet(PxConvexFlag::eCOMPUTE_CONVEX) && vertexLimit >= 4;
}

bool PxTriangleMeshDesc::isValid() const
{
    // A stride other than 0 must hold three indices: at least 6 bytes with 16-bit indices, 12 with
    // 32-bit ones.
    const PxU32 indexSize = flags.isSet(PxMeshFlag::e16_BIT_INDICES) ? 2u : 4u;
    return points.data != nullptr && points.count >= 3 && points.count <= kPxCookedMaxVertices &&
           (points.stride == 0 || points.stride >= sizeof(PxVec3)) && triangles.data != nullptr && triangles.count >= 1 &&
           triangles.count <= kPxCookedMaxTriangles && (triangles.stride == 0 || triangles.stride >= 3 * indexSize);
}

bool PxHeightFieldDesc::isValid() const
{
    // Two rows and two columns make the one cell getHeight needs. The product is taken in 64 bits,
    // since 65536 by 65536 would wrap to 0 in 32; the limit of 1 << 24 samples equals 4096 by
    // 4096.
    return nbRows >= 2 && nbColumns >= 2 && static_cast<PxU64>(nbRows) * nbColumns <= (1u << 24) &&
           format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
           (samples.stride == 0 || samples.stride >= sizeof(PxHeightFieldSample)) && std::isfinite(thickness) &&
           std::isfinite(convexEdgeThreshold);
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    if (version != kPxPhysicsVersion || !IsLayerFoundation(foundation))
    {
        PX_INVALID_PARAMETER("PxCreateCooking: the version does not match the layer's, or the foundation is not the layer's");
        return nullptr;
    }
    // The finite test comes along because NaN is not less than 0 and would pass the second one.
    // The width later becomes the distance by which cookConvexMesh pushes faces out.
    if (!std::isfinite(params.skinWidth) || params.skinWidth < 0)
    {
        PX_INVALID_PARAMETER("PxCreateCooking: invalid skin width");
        return nullptr;
    }
    return New<Cooking>(params);
}

} // namespace physx
