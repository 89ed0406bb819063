#pragma once
// Angular filtering of cube maps held as six CubeFaceImage (3 or 4 float channels): blurred or
// glossy mip chains (FilterCubeMipChain), one filtered level (FilterCubeFaces), and diffuse
// irradiance through spherical harmonics of bands 0 to 4 (ProjectCubeIrradiance).
//
// A filter gathers, for each destination texel's direction, the source texels inside a cone:
// ComputeFilterExtents finds the texel boxes of the faces the cone's radius reaches, and
// FilterCubeTexel weighs the texels there by the filter kind (from the 4096-entry weight table
// for the cone, Gaussian and table-power kinds). Sums are doubles.
//
// Threads: FilterCubeFaces splits each destination face into row jobs on the job system (64
// above 63 rows, else one per row) and waits for them before the next face; the jobs read the
// source cube and the context and write only their own rows. Everything else runs on the
// calling thread. The caller sizes the destination cubes.

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/CubeGeometry.h"

namespace morix
{
enum CubeFilterKind : int32_t
{
    kCubeFilterDisc = 0,
    kCubeFilterCone = 1,
    kCubeFilterCosine = 2,
    kCubeFilterGaussian = 3,
    kCubeFilterCosinePower = 4,
    kCubeFilterCosinePowerTable = 5,
};

constexpr int32_t kCubeFilterWeightCount = 4096;
constexpr int32_t kCubeFilterMaxLevels = 17;

// The direction table (per texel x, y, z and solid angle) and the weight table of a filter.
class CubeFilterContext
{
public:
    CubeFilterContext();
    ~CubeFilterContext();
    CubeFilterContext(const CubeFilterContext&) = delete;
    CubeFilterContext& operator=(const CubeFilterContext&) = delete;

    CubeFaceImage directions[kCubeFaceCount];
    float* weights = nullptr;
    int32_t weightCount = 0;
};

// (user pointer, progress over the whole chain in [0, 1], range width, range start).
using CubeFilterProgressCallback = void (*)(void* user, float progress, float rangeWidth, float rangeStart);
struct CubeFilterProgress
{
    CubeFilterProgressCallback callback = nullptr;
    void* user = nullptr;
    float start = 0.0f;
    float end = 1.0f;
};

struct CubeMipChainOptions
{
    CubeFilterKind filterKind = kCubeFilterCosinePowerTable;
    // Per level: the cone angle in degrees, or the specular power for kCubeFilterCosinePower.
    float levelValues[kCubeFilterMaxLevels] = {};
    int32_t reserved = 0;
    CubeFixupKind fixupKind = kCubeFixupNone;
    int32_t fixupWidth = 0;
    // Levels below this one filter without fix-up.
    int32_t firstFixupLevel = 0;
    // 0: no limit.
    int32_t radiusLimit = 0;
    float radiusScale = 1.0f;
    // Nonzero: each source texel weighs by its solid angle.
    int32_t solidAngleWeighting = 0;
    CubeFilterProgressCallback progress = nullptr;
    void* progressUser = nullptr;
};

// Degrees one texel of a face of faceSize texels subtends, and a filter's half-angle.
float CubeTexelAngle(int32_t faceSize);
float CubeFilterHalfAngle(int32_t faceSize, float coneAngle);

void BuildFilterWeightTable(float* table, int32_t count, CubeFilterKind kind, float coneAngle, float power);
// False when the faces cannot be allocated.
bool BuildCubeDirectionTable(int32_t faceSize, CubeFaceImage faces[kCubeFaceCount], CubeFixupKind fixupKind);
bool PrepareCubeFilter(CubeFilterContext& context, CubeFilterKind kind, int32_t faceSize, CubeFixupKind fixupKind, float coneAngle,
                       float power);
// Grows the six boxes by the texels within `radius` of the direction's texel, across edges.
void ComputeFilterExtents(const Vector3f& direction, int32_t faceSize, int32_t radius, CubeTexelBox boxes[kCubeFaceCount]);
void FilterCubeTexel(const Vector3f& direction, const CubeTexelBox boxes[kCubeFaceCount], const CubeFilterContext& context,
                     const CubeFaceImage source[kCubeFaceCount], float* out, CubeFilterKind kind, float threshold, float power,
                     bool solidAngleWeighting);
void FilterCubeFaceRows(const CubeFaceImage source[kCubeFaceCount], CubeFaceImage& destination, int32_t face, int32_t firstRow,
                        int32_t endRow, int32_t radius, float threshold, float power, CubeFilterKind kind, bool solidAngleWeighting,
                        CubeFixupKind fixupKind, const CubeFilterContext& context);
// The context must hold the direction and weight tables of the source size (PrepareCubeFilter).
void FilterCubeFaces(const CubeFaceImage source[kCubeFaceCount], CubeFaceImage destination[kCubeFaceCount], CubeFilterKind kind,
                     bool solidAngleWeighting, CubeFixupKind fixupKind, float coneAngle, float power, float radiusScale,
                     int32_t radiusLimit, const CubeFilterContext& context, const CubeFilterProgress& progress);
// Level 0 of the destinations is a copy of source cube 0; level i >= 1 is source cube i - 1
// filtered into destination cube i. At most kCubeFilterMaxLevels levels.
void FilterCubeMipChain(CubeFaceImage (*sources)[kCubeFaceCount], CubeFaceImage (*destinations)[kCubeFaceCount], int32_t levelCount,
                        const CubeMipChainOptions& options, float glossExponent);

// Real spherical harmonics of bands 0 to 4 at a unit direction, index l^2 + l + m.
void EvaluateSHBasis25(const Vector3f& direction, double basis[25]);
// The destination cube receives the source's irradiance (RGB; alpha too with four channels).
void ProjectCubeIrradiance(const CubeFaceImage source[kCubeFaceCount], CubeFaceImage destination[kCubeFaceCount], bool solidAngleWeighting,
                           CubeFixupKind fixupKind, CubeFilterContext& context);
} // namespace morix
