#pragma once
// The geometry of cube maps held as six float face images (face order +X, -X, +Y, -Y, +Z, -Z):
// each face's basis, its edges and corners and how they adjoin, texel <-> direction mappings,
// texel solid angles, great-circle interpolation, and the seam fix-up that makes the faces agree
// along their shared edges and corners.
//
// Face f maps face coordinates (s, t) in [-1, 1] to the direction u s + v t + n of
// kCubeFaceBases[f] (texel x grows along u, texel y along v), the orientation GL gives cube
// faces. CubeTexelToDirection places texels at their centres (or, with the stretch fix-up, puts
// the outermost texel centres on the edges); CubeDirectionToTexel always uses the stretch
// convention, so the two are not inverses of each other away from the edge texels.
//
// Pure computation over memory the caller owns: any thread, one cube per thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix
{
// One face: width x height texels of `channels` floats, row-major.
class CubeFaceImage
{
public:
    CubeFaceImage() = default;
    ~CubeFaceImage() { Clear(); }
    CubeFaceImage(const CubeFaceImage&) = delete;
    CubeFaceImage& operator=(const CubeFaceImage&) = delete;

    void Clear();
    // Frees the old texels and allocates width x height x channels uninitialised floats; false,
    // with the image cleared, for a negative count or when the memory cannot be had.
    bool Resize(int32_t width, int32_t height, int32_t channels);
    float* TexelAt(int32_t x, int32_t y) { return m_Data + (static_cast<int64_t>(x) + static_cast<int64_t>(y) * m_Width) * m_Channels; }
    const float* TexelAt(int32_t x, int32_t y) const
    {
        return m_Data + (static_cast<int64_t>(x) + static_cast<int64_t>(y) * m_Width) * m_Channels;
    }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetChannels() const { return m_Channels; }
    float* GetData() const { return m_Data; }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Channels = 0;
    float* m_Data = nullptr;
};

constexpr int kCubeFaceCount = 6;

struct CubeFaceBasis
{
    Vector3f u;
    Vector3f v;
    Vector3f n;
};
extern const CubeFaceBasis kCubeFaceBases[kCubeFaceCount];

enum CubeFaceEdge : int32_t
{
    kCubeEdgeLeft = 0,
    kCubeEdgeRight = 1,
    kCubeEdgeTop = 2,
    kCubeEdgeBottom = 3,
};

struct CubeEdgeNeighbour
{
    int32_t face;
    CubeFaceEdge edge;
};
// [face][edge]: the face and edge across it.
extern const CubeEdgeNeighbour kCubeEdgeAdjacency[kCubeFaceCount][4];
// Whether two adjoining edges run in opposite directions.
inline bool CubeEdgesRunOpposite(CubeFaceEdge a, CubeFaceEdge b) { return a == b || a + b == 3; }
// The twelve cube edges, each once, as (face, edge).
struct CubeEdgeRef
{
    int32_t face;
    CubeFaceEdge edge;
};
extern const CubeEdgeRef kCubeEdges[12];
// [face][top-left, top-right, bottom-left, bottom-right]: the cube corner, numbered
// 4 (x > 0) + 2 (y > 0) + (z > 0).
extern const int32_t kCubeFaceCorners[kCubeFaceCount][4];
extern const int32_t kCubeOppositeFace[kCubeFaceCount];

enum CubeFixupKind : int32_t
{
    kCubeFixupNone = 0,
    kCubeFixupShiftLinear = 1,
    kCubeFixupShiftSmoothstep = 2,
    kCubeFixupBlendLinear = 3,
    kCubeFixupBlendSmoothstep = 4,
    kCubeFixupBend = 5,
    kCubeFixupWarp = 6,
    kCubeFixupStretch = 7,
};

// Unit direction of texel (x, y) of a face of size faceSize; kinds 5 to 7 change the mapping.
Vector3f CubeTexelToDirection(int32_t face, int32_t faceSize, CubeFixupKind kind, float x, float y);
// The face (major axis, ties to the earlier axis) and texel under a direction.
void CubeDirectionToTexel(const Vector3f& direction, int32_t faceSize, int32_t& face, int32_t& x, int32_t& y);
// The texel under a direction, sized by face 0.
const float* CubeDirectionToTexelPointer(const Vector3f& direction, const CubeFaceImage faces[kCubeFaceCount]);
float CubeTexelSolidAngle(int32_t faceSize, float x, float y);
// a turned towards b by t of the angle between them (t may pass 1); a when they are equal, the
// zero vector when they are opposite.
Vector3f SlerpUnitVectors(const Vector3f& a, const Vector3f& b, float t);
// Makes the faces agree along shared edges and corners; kinds 1 to 4 also pull the `width`
// texels nearest each edge towards it. Faces of one texel take the mean of the six.
void FixupCubeEdges(CubeFaceImage faces[kCubeFaceCount], CubeFixupKind kind, int32_t width);

// Six int boxes (the filter uses x and y; z stays 0).
struct CubeTexelBox
{
    int32_t minX, minY, minZ, maxX, maxY, maxZ;

    void SetEmpty();
    bool IsEmpty() const { return maxX < minX || maxY < minY || maxZ < minZ; }
    void Encapsulate(int32_t x, int32_t y, int32_t z);
    void EncapsulateMin(int32_t x, int32_t y, int32_t z);
    void EncapsulateMax(int32_t x, int32_t y, int32_t z);
};
} // namespace morix
