/*
 * Converts between cube-face texels and directions, measures texel solid angles, and adjusts the
 * borders of six face images until neighbouring faces agree. The basis table drives both mapping
 * directions, while the adjacency, edge and corner tables tell the fix-up which texels meet on the
 * cube. All these tables describe one layout, so changing a face's basis means changing the
 * entries that mention its edges and corners as well. No state is kept between calls apart from
 * what the face images own.
 */
#include "Runtime/GraphicsAssets/Textures/CubeGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
const CubeFaceBasis kCubeFaceBases[kCubeFaceCount] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
};

// Edges are listed left, right, top, bottom, and the relation is mutual: face 0's left edge names
// face 4's right edge, and face 4's right edge names face 0's left. An entry changed on one side
// only would make the fix-up pair texels that do not touch.
const CubeEdgeNeighbour kCubeEdgeAdjacency[kCubeFaceCount][4] = {
    {{4, kCubeEdgeRight}, {5, kCubeEdgeLeft}, {2, kCubeEdgeRight}, {3, kCubeEdgeRight}},
    {{5, kCubeEdgeRight}, {4, kCubeEdgeLeft}, {2, kCubeEdgeLeft}, {3, kCubeEdgeLeft}},
    {{1, kCubeEdgeTop}, {0, kCubeEdgeTop}, {5, kCubeEdgeTop}, {4, kCubeEdgeTop}},
    {{1, kCubeEdgeBottom}, {0, kCubeEdgeBottom}, {4, kCubeEdgeBottom}, {5, kCubeEdgeBottom}},
    {{1, kCubeEdgeRight}, {0, kCubeEdgeLeft}, {2, kCubeEdgeBottom}, {3, kCubeEdgeTop}},
    {{0, kCubeEdgeRight}, {1, kCubeEdgeLeft}, {2, kCubeEdgeTop}, {3, kCubeEdgeBottom}},
};

// Faces 2 and 3 have no entries because all their edges are already reached as neighbours of faces
// 0, 1, 4 and 5. Listing an edge twice would pull its inner texels twice in FixupCubeEdges.
const CubeEdgeRef kCubeEdges[12] = {
    {0, kCubeEdgeLeft}, {0, kCubeEdgeRight},  {0, kCubeEdgeTop}, {0, kCubeEdgeBottom}, {1, kCubeEdgeLeft}, {1, kCubeEdgeRight},
    {1, kCubeEdgeTop},  {1, kCubeEdgeBottom}, {4, kCubeEdgeTop}, {4, kCubeEdgeBottom}, {5, kCubeEdgeTop},  {5, kCubeEdgeBottom},
};

const int32_t kCubeFaceCorners[kCubeFaceCount][4] = {
    {7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0},
};

const int32_t kCubeOppositeFace[kCubeFaceCount] = {1, 0, 3, 2, 5, 4};

void CubeFaceImage::Clear()
{
    if (m_Data != nullptr)
        MORIX_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_Width = m_Height = m_Channels = 0;
}

// The dimensions are stored only once the memory is there, so a failed call leaves a 0 x 0 x 0
// image. A count of zero succeeds with a null data pointer, so success alone does not mean there
// are texels to read.
bool CubeFaceImage::Resize(int32_t width, int32_t height, int32_t channels)
{
    Clear();
    // The product is taken in 64 bits because large dimensions would overflow a 32-bit int.
    const int64_t count = static_cast<int64_t>(width) * height * channels;
    if (width < 0 || height < 0 || channels < 0 || count < 0)
        return false;
    if (count > 0)
    {
        m_Data = static_cast<float*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, static_cast<size_t>(count) * sizeof(float), 16));
        if (m_Data == nullptr)
            return false;
    }
    m_Width = width;
    m_Height = height;
    m_Channels = channels;
    return true;
}

namespace
{
Vector3f FaceDirection(const CubeFaceBasis& basis, float s, float t) { return basis.u * s + basis.v * t + basis.n; }

// Texel centres sit half a texel inside the face: with size 4 the coordinates 0 to 3 give -0.75,
// -0.25, 0.25 and 0.75.
float TexelCentre(float coordinate, int32_t size) { return 2.0f * (coordinate + 0.5f) / static_cast<float>(size) - 1.0f; }

// Rounding can push the dot product of two unit vectors just past 1, where acos would return NaN,
// hence the clamp.
float Angle(const Vector3f& a, const Vector3f& b) { return std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f)); }

// Texel (x, y) of `size` texels lying on one edge at position j, and `inward` steps from it.
void EdgeTexel(CubeFaceEdge edge, int32_t size, int32_t j, int32_t inward, int32_t& x, int32_t& y)
{
    switch (edge)
    {
        case kCubeEdgeLeft: x = inward, y = j; break;
        case kCubeEdgeRight: x = size - 1 - inward, y = j; break;
        case kCubeEdgeTop: x = j, y = inward; break;
        default: x = j, y = size - 1 - inward; break;
    }
}
} // namespace

Vector3f SlerpUnitVectors(const Vector3f& a, const Vector3f& b, float t)
{
    const float angle = Angle(a, b);
    // Equal vectors would otherwise divide by a zero sine.
    if (angle == 0.0f)
        return a;
    const float sine = std::sin(angle);
    // Opposite vectors define no single arc. The angle is tested too because the sine of pi
    // rounded to float is tiny but not zero.
    if (angle >= 3.14159265f || sine == 0.0f)
        return Vector3f(0, 0, 0);
    return a * (std::sin((1.0f - t) * angle) / sine) + b * (std::sin(t * angle) / sine);
}

Vector3f CubeTexelToDirection(int32_t face, int32_t faceSize, CubeFixupKind kind, float x, float y)
{
    const CubeFaceBasis& basis = kCubeFaceBases[face];
    const int32_t n = faceSize;
    float s = TexelCentre(x, n), t = TexelCentre(y, n);
    // The three special mappings divide by n - 1, so a one-texel face always takes the plain
    // centre mapping at the end.
    if (n >= 2 && kind == kCubeFixupStretch)
    {
        // Spreads the texels so that the outermost ones land exactly on the face's edges: with n =
        // 4, x = 0 to 3 gives -1, -1/3, 1/3 and 1.
        s = 2.0f * x / static_cast<float>(n - 1) - 1.0f;
        t = 2.0f * y / static_cast<float>(n - 1) - 1.0f;
    }
    if (n >= 2 && kind == kCubeFixupWarp)
    {
        const float size = static_cast<float>(n), less = static_cast<float>(n - 1);
        // The cubic term is scaled to carry the outermost centre exactly to the edge while hardly
        // moving the middle. With n = 4, k is 16/27, and s = 0.75 gains 16/27 * 0.421875 = 0.25,
        // which makes 1.
        const float k = size * size / (less * less * less);
        return Normalize(FaceDirection(basis, s + k * s * s * s, t + k * t * t * t));
    }
    if (n >= 2 && kind == kCubeFixupBend)
    {
        const float size = static_cast<float>(n);
        // Bend measures how far the outermost texel centre in this texel's quadrant falls short of
        // the cube corner, and uses that angle as its unit of correction.
        const Vector3f corner = Normalize(FaceDirection(basis, s < 0 ? -1.0f : 1.0f, t < 0 ? -1.0f : 1.0f));
        const float low = 1.0f / size - 1.0f, high = (2.0f * static_cast<float>(n - 1) + 1.0f) / size - 1.0f;
        const Vector3f outermost = Normalize(FaceDirection(basis, s < 0 ? low : high, t < 0 ? low : high));
        const float cornerAngle = Angle(outermost, corner);
        // Runs from 0 at the middle of the face to 1 on its outermost row or column, so the
        // correction grows towards the edges.
        const float m =
            std::max(std::fabs(2.0f * x / static_cast<float>(n - 1) - 1.0f), std::fabs(2.0f * y / static_cast<float>(n - 1) - 1.0f));
        const float levels = std::log2(static_cast<float>(std::min(n, 128)));
        // The share of the corner angle shrinks as faces grow: at m = 1 it is the whole angle for
        // n = 2, three quarters for n = 16, and half from n = 128 upwards.
        const float bend = m * (0.5f * cornerAngle + (1.0f - (levels - 1.0f) / 6.0f) * 0.5f * cornerAngle);
        const Vector3f d = Normalize(FaceDirection(basis, s, t));
        const float phi = Angle(d, basis.n);
        // The middle texel of an odd-sized face lies on the normal, where bend / phi would divide
        // by zero.
        if (phi == 0.0f)
            return basis.n;
        // A parameter above 1 carries the direction past d on the same great circle, ending phi +
        // bend away from the normal.
        return SlerpUnitVectors(basis.n, d, 1.0f + bend / phi);
    }
    return Normalize(FaceDirection(basis, s, t));
}

void CubeDirectionToTexel(const Vector3f& direction, int32_t faceSize, int32_t& face, int32_t& x, int32_t& y)
{
    const float ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    float major = 0;
    if (ax >= ay && ax >= az)
        face = direction.x >= 0 ? 0 : 1, major = ax;
    else if (ay >= az)
        face = direction.y >= 0 ? 2 : 3, major = ay;
    else
        face = direction.z >= 0 ? 4 : 5, major = az;
    // A zero vector has no major axis; dividing by 1 instead sends it to the middle of face 0.
    if (major == 0.0f)
        major = 1.0f;
    // Dividing by the major component puts the point on the face's plane at distance 1, where its
    // dot products with u and v are the face coordinates.
    const Vector3f scaled = direction / major;
    const float s = Dot(scaled, kCubeFaceBases[face].u), t = Dot(scaled, kCubeFaceBases[face].v);
    // Maps [-1, 1] to [0, faceSize - 1] and rounds down, so the last texel is reached only at the
    // very edge: with size 4, s = 0.9 gives 2.85 and texel 2, while s = 1 gives 3.
    const float scale = static_cast<float>(faceSize - 1) * 0.5f;
    // Rounding can put a coordinate a hair outside [-1, 1]: the texel stays on the face.
    x = std::clamp(static_cast<int32_t>(std::floor((s + 1.0f) * scale)), 0, std::max(faceSize - 1, 0));
    y = std::clamp(static_cast<int32_t>(std::floor((t + 1.0f) * scale)), 0, std::max(faceSize - 1, 0));
}

const float* CubeDirectionToTexelPointer(const Vector3f& direction, const CubeFaceImage faces[kCubeFaceCount])
{
    int32_t face = 0, x = 0, y = 0;
    CubeDirectionToTexel(direction, faces[0].GetWidth(), face, x, y);
    const CubeFaceImage& image = faces[face];
    // The texel was computed for face 0's width, so a smaller or empty face yields null here
    // rather than an address outside its data. Callers must check for it.
    if (image.GetData() == nullptr || x >= image.GetWidth() || y >= image.GetHeight())
        return nullptr;
    return image.TexelAt(x, y);
}

float CubeTexelSolidAngle(int32_t faceSize, float x, float y)
{
    const float s = TexelCentre(x, faceSize), t = TexelCentre(y, faceSize);
    const float h = 1.0f / static_cast<float>(faceSize);
    // area(a, b) is the signed solid angle of the rectangle from the face's centre to (a, b), so
    // the texel's share comes from adding and subtracting its four corners. For a one-texel face
    // each corner contributes pi/6, and the sum 2 pi/3 is a sixth of the sphere.
    auto area = [](float a, float b) { return std::atan2(a * b, std::sqrt(a * a + b * b + 1.0f)); };
    return area(s - h, t - h) - area(s - h, t + h) - area(s + h, t - h) + area(s + h, t + h);
}

void FixupCubeEdges(CubeFaceImage faces[kCubeFaceCount], CubeFixupKind kind, int32_t width)
{
    if (kind == kCubeFixupNone || width == 0)
        return;
    const int32_t n = faces[0].GetWidth(), channels = faces[0].GetChannels();
    // Faces that are missing, not square or of different sizes or channel counts leave the whole
    // cube unchanged.
    for (int f = 0; f < kCubeFaceCount; ++f)
        if (faces[f].GetData() == nullptr || faces[f].GetWidth() != n || faces[f].GetHeight() != n || faces[f].GetChannels() != channels)
            return;
    if (n < 1)
        return;
    if (n == 1)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            float sum = 0;
            for (int f = 0; f < kCubeFaceCount; ++f)
                sum += faces[f].GetData()[c];
            for (int f = 0; f < kCubeFaceCount; ++f)
                faces[f].GetData()[c] = sum / 6.0f;
        }
        return;
    }
    // The last three kinds act through the direction mapping instead, so their texels stay as they
    // are, except on one-texel faces, which were averaged above.
    if (kind >= kCubeFixupBend)
        return;

    // Corners first: the three texels meeting at each cube corner take their mean.
    const int32_t cornerX[4] = {0, n - 1, 0, n - 1}, cornerY[4] = {0, 0, n - 1, n - 1};
    for (int32_t corner = 0; corner < 8; ++corner)
    {
        float* texels[3] = {};
        int found = 0;
        for (int f = 0; f < kCubeFaceCount && found < 3; ++f)
            for (int i = 0; i < 4; ++i)
                if (kCubeFaceCorners[f][i] == corner)
                    texels[found++] = faces[f].TexelAt(cornerX[i], cornerY[i]);
        if (found != 3)
            continue;
        for (int32_t c = 0; c < channels; ++c)
        {
            const float mean = (texels[0][c] + texels[1][c] + texels[2][c]) * 0.33333334f;
            texels[0][c] = texels[1][c] = texels[2][c] = mean;
        }
    }

    // Capped at half the face so that the bands growing inwards from two opposite edges do not
    // overlap: with n = 8 and a large width, k stops at 3 and the bands cover columns 1 to 3 and 4
    // to 6.
    const int32_t radius = std::min(n / 2, width);
    for (const CubeEdgeRef& edge : kCubeEdges)
    {
        const CubeEdgeNeighbour& other = kCubeEdgeAdjacency[edge.face][edge.edge];
        const bool reversed = CubeEdgesRunOpposite(edge.edge, other.edge);
        CubeFaceImage& faceA = faces[edge.face];
        CubeFaceImage& faceB = faces[other.face];
        // Skips both ends, since an edge's average would undo the three-way mean of its corners.
        // Faces of two texels therefore get the corner step only.
        for (int32_t j = 1; j <= n - 2; ++j)
        {
            // Finds the partner texel along the other edge: with n = 8, j = 1 pairs with 6 when
            // the edges run in opposite directions.
            const int32_t jb = reversed ? n - 1 - j : j;
            int32_t ax, ay, bx, by;
            EdgeTexel(edge.edge, n, j, 0, ax, ay);
            EdgeTexel(other.edge, n, jb, 0, bx, by);
            float* p = faceA.TexelAt(ax, ay);
            float* q = faceB.TexelAt(bx, by);
            for (int32_t c = 0; c < channels; ++c)
            {
                // Both values are copied before the texels are overwritten, because the shift
                // kinds below still need each side's original distance from the mean.
                const float a = p[c], b = q[c];
                const float v = (a + b) / 2.0f;
                p[c] = q[c] = v;
                for (int32_t k = 1; k < radius; ++k)
                {
                    EdgeTexel(edge.edge, n, j, k, ax, ay);
                    EdgeTexel(other.edge, n, jb, k, bx, by);
                    float& pk = faceA.TexelAt(ax, ay)[c];
                    float& qk = faceB.TexelAt(bx, by)[c];
                    // The weight falls from the edge inwards: with a radius of 4 it is 0.75, 0.5
                    // and 0.25 for k = 1 to 3, and the smoothstep h turns these into about 0.84,
                    // 0.5 and 0.16.
                    const float x = static_cast<float>(radius - k) / static_cast<float>(radius);
                    const double h = (3.0 - 2.0 * x) * static_cast<double>(x) * x;
                    switch (kind)
                    {
                        case kCubeFixupShiftLinear:
                            // The shift kinds add a fading share of the edge's own correction,
                            // which preserves local detail. With a = 1, b = 0 and a weight of
                            // 0.75, the texel on a's side drops by 0.375 whatever its value.
                            pk -= x * (a - v);
                            qk -= x * (b - v);
                            break;
                        case kCubeFixupShiftSmoothstep:
                            pk = static_cast<float>(pk - h * (a - v));
                            qk = static_cast<float>(qk - h * (b - v));
                            break;
                        case kCubeFixupBlendLinear:
                            // The blend kinds move each texel towards the edge mean by its own
                            // distance from it, so detail flattens near the edge.
                            pk -= x * (pk - v);
                            qk -= x * (qk - v);
                            break;
                        case kCubeFixupBlendSmoothstep:
                            pk = static_cast<float>(pk - h * (pk - v));
                            qk = static_cast<float>(qk - h * (qk - v));
                            break;
                        default: break;
                    }
                }
            }
        }
    }
}

// The limits start reversed, so the box counts as empty and the first encapsulated point becomes
// both its minimum and its maximum. A box grown only by EncapsulateMin still counts as empty.
void CubeTexelBox::SetEmpty()
{
    minX = minY = minZ = INT32_MAX;
    maxX = maxY = maxZ = INT32_MIN;
}

void CubeTexelBox::Encapsulate(int32_t x, int32_t y, int32_t z)
{
    EncapsulateMin(x, y, z);
    EncapsulateMax(x, y, z);
}

void CubeTexelBox::EncapsulateMin(int32_t x, int32_t y, int32_t z)
{
    minX = std::min(minX, x), minY = std::min(minY, y), minZ = std::min(minZ, z);
}

void CubeTexelBox::EncapsulateMax(int32_t x, int32_t y, int32_t z)
{
    maxX = std::max(maxX, x), maxY = std::max(maxY, y), maxZ = std::max(maxZ, z);
}
} // namespace morix
