/*
 * Filters cube maps on the CPU by giving each destination texel the weighted average of the source
 * texels whose directions lie in a cone round its own. For each mip level after the first, a
 * weight table and a direction table are built for the source face size, then row jobs find the
 * texel boxes the cone can touch and sum over them. The jobs only read the shared context, so both
 * tables must be complete, and match the source size, before filtering starts. Diffuse irradiance
 * takes a separate route: the cube is projected onto 25 spherical harmonics and evaluated again
 * per texel.
 */
#include "Runtime/GraphicsAssets/Textures/CubeFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/ImageOperations.h"

namespace morix
{
namespace
{
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = 0.017453292f;

// The arguments shared by all row jobs of one face. It lives on the stack of FilterCubeFaces,
// which waits for the jobs before the struct goes out of scope; the jobs read it and never change
// it.
struct FaceRowJobs
{
    const CubeFaceImage* source;
    CubeFaceImage* destination;
    int32_t face;
    ImageRowJobSplit split;
    int32_t radius;
    float threshold;
    float power;
    CubeFilterKind kind;
    bool solidAngleWeighting;
    CubeFixupKind fixupKind;
    const CubeFilterContext* context;
};

void FilterCubeFaceRowsJob(void* userData, uint32_t index)
{
    const FaceRowJobs& jobs = *static_cast<const FaceRowJobs*>(userData);
    const int32_t job = static_cast<int32_t>(index);
    // Job 0 has its own row count and the others share one, so the ranges join without gaps. With
    // 10 first rows and 8 per job, job 2 starts at 10 + 1 * 8 = 18 and ends before row 26.
    const int32_t first = job == 0 ? 0 : jobs.split.firstJobRows + (job - 1) * jobs.split.rowsPerJob;
    const int32_t rows = job == 0 ? jobs.split.firstJobRows : jobs.split.rowsPerJob;
    FilterCubeFaceRows(jobs.source, *jobs.destination, jobs.face, first, first + rows, jobs.radius, jobs.threshold, jobs.power, jobs.kind,
                       jobs.solidAngleWeighting, jobs.fixupKind, *jobs.context);
}

// Box `face` grows by [minX, maxX] x [minY, maxY], clamped to the face.
void TakeIn(CubeTexelBox& box, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, int32_t size)
{
    // Both corners are clamped before they are taken in, so the box stays within the face: for
    // size 8, columns -3 to 2 become 0 to 2. The box only grows, which lets several edges add to
    // the same face.
    box.Encapsulate(std::clamp(minX, 0, size - 1), std::clamp(minY, 0, size - 1), 0);
    box.Encapsulate(std::clamp(maxX, 0, size - 1), std::clamp(maxY, 0, size - 1), 0);
}

// Band l of the spherical harmonics holds 2l + 1 functions, so the bands start at indices 0, 1, 4,
// 9 and 16. Index 7, for example, lies in band 2.
int BandOf(int index) { return index < 1 ? 0 : index < 4 ? 1 : index < 9 ? 2 : index < 16 ? 3 : 4; }

// The clamped-cosine convolution factors per band, divided by pi: 1, 2/3, 1/4, 0 and -1/24. Band 3
// drops out, so coefficients 9 to 15 add nothing to the result.
constexpr double kBandFactors[5] = {1.0, 0.6666666666666666, 0.25, 0.0, -0.041666666666666664};
} // namespace

CubeFilterContext::CubeFilterContext()
{
    // A failed allocation is not reported. It leaves weightCount at 0, the table build then does
    // nothing, and FilterCubeTexel falls back to a single texel for the kinds that read the table.
    weights = static_cast<float*>(MORIX_MALLOC(kMemTexture, sizeof(float) * kCubeFilterWeightCount));
    weightCount = weights != nullptr ? kCubeFilterWeightCount : 0;
    if (weights != nullptr)
        std::fill(weights, weights + weightCount, 0.0f);
}

CubeFilterContext::~CubeFilterContext()
{
    if (weights != nullptr)
        MORIX_FREE(kMemTexture, weights);
}

// The angle in degrees whose tangent is 1 / faceSize, used as the size of one texel: 45 for a
// 1-texel face, about 0.895 for 64 texels.
float CubeTexelAngle(int32_t faceSize) { return std::atan2(1.0f, static_cast<float>(faceSize)) * kDegreesPerRadian; }

float CubeFilterHalfAngle(int32_t faceSize, float coneAngle)
{
    // coneAngle is the full opening, so it is halved. The result is at least one texel, so a
    // narrow cone still reaches a neighbour, and at most a hemisphere: for size 64 a 1-degree cone
    // gives 0.895, not 0.5.
    return std::min(90.0f, std::max(CubeTexelAngle(faceSize), coneAngle / 2.0f));
}

// The table is indexed by cosine, not by angle: entry i is the weight at cosine i / (count - 1),
// so filtering needs no acos per texel. The callers here pass the half-angle as coneAngle. With
// 60, the cone kind gives 0.5 at 30 degrees and 0 at 60; the Gaussian takes a third of it as sigma
// and has fallen to exp(-4.5), about 0.011, at the rim.
void BuildFilterWeightTable(float* table, int32_t count, CubeFilterKind kind, float coneAngle, float power)
{
    // A single entry would divide by count - 1 = 0 below.
    if (table == nullptr || count < 2)
        return;
    const double cone = static_cast<double>(coneAngle) * M_PI / 180.0;
    for (int32_t i = 0; i < count; ++i)
    {
        const double x = static_cast<double>(i) / static_cast<double>(count - 1);
        const double angle = std::acos(std::min(x, 1.0));
        switch (kind)
        {
            case kCubeFilterCone: table[i] = static_cast<float>(cone > 0 ? std::max(0.0, (cone - angle) / cone) : 0.0); break;
            case kCubeFilterGaussian:
            {
                const double sigma = cone / 3.0;
                table[i] = static_cast<float>(sigma > 0 ? std::exp(-angle * angle / (2.0 * sigma * sigma)) : 0.0);
                break;
            }
            case kCubeFilterCosinePowerTable: table[i] = static_cast<float>(std::pow(x, static_cast<double>(power))); break;
            // The remaining kinds compute their weight per texel and do not read the table, so its
            // old contents may stay.
            default: return;
        }
    }
}

// Fills four floats per texel: the direction in the first three and the solid angle in the fourth.
// When a resize fails it returns false with the earlier faces already rewritten, so the tables
// must not be used then.
bool BuildCubeDirectionTable(int32_t faceSize, CubeFaceImage faces[kCubeFaceCount], CubeFixupKind fixupKind)
{
    for (int32_t face = 0; face < kCubeFaceCount; ++face)
    {
        if (!faces[face].Resize(faceSize, faceSize, 4))
            return false;
        for (int32_t y = 0; y < faceSize; ++y)
            for (int32_t x = 0; x < faceSize; ++x)
            {
                const Vector3f d = CubeTexelToDirection(face, faceSize, fixupKind, static_cast<float>(x), static_cast<float>(y));
                float* texel = faces[face].TexelAt(x, y);
                texel[0] = d.x, texel[1] = d.y, texel[2] = d.z;
                texel[3] = CubeTexelSolidAngle(faceSize, static_cast<float>(x), static_cast<float>(y));
            }
    }
    return true;
}

// Readies a context for FilterCubeFaces, which takes it as const and builds nothing itself.
// faceSize must be the source's size, since table and source are read at the same x and y, and the
// kind, cone and power must match the later call. The result covers only the direction tables, not
// a missing weight table.
bool PrepareCubeFilter(CubeFilterContext& context, CubeFilterKind kind, int32_t faceSize, CubeFixupKind fixupKind, float coneAngle,
                       float power)
{
    BuildFilterWeightTable(context.weights, context.weightCount, kind, CubeFilterHalfAngle(faceSize, coneAngle), power);
    return BuildCubeDirectionTable(faceSize, context.directions, fixupKind);
}

// Marks the texels within radius of the direction on its own face and carries what sticks out over
// each edge to the adjoining face. The boxes are only grown, so the caller must empty them first.
// They merely limit the search; the cosine test in FilterCubeTexel decides which texels count.
void ComputeFilterExtents(const Vector3f& direction, int32_t faceSize, int32_t radius, CubeTexelBox boxes[kCubeFaceCount])
{
    const int32_t n = faceSize;
    if (n < 1)
        return;
    int32_t face = 0, x = 0, y = 0;
    CubeDirectionToTexel(direction, n, face, x, y);
    TakeIn(boxes[face], x - radius, y - radius, x + radius, y + radius, n);
    const CubeTexelBox own = boxes[face];
    // How many texels the square passes the left, right, top and bottom edge, in the order of the
    // edge index. For n = 8, x = 1 and radius 3, the left edge is passed by 2 and the right value
    // is 1 + 3 - 7 = -3, which means no overflow.
    const int32_t overflow[4] = {radius - x, x + radius - (n - 1), radius - y, y + radius - (n - 1)};
    for (int32_t edge = 0; edge < 4; ++edge)
    {
        const int32_t depth = overflow[edge];
        if (depth <= 0)
            continue;
        const CubeEdgeNeighbour& other = kCubeEdgeAdjacency[face][edge];
        // The span runs along the edge: rows for left and right, columns for top and bottom.
        int32_t spanMin = edge <= kCubeEdgeRight ? own.minY : own.minX;
        int32_t spanMax = edge <= kCubeEdgeRight ? own.maxY : own.maxX;
        // Where the two faces count along the shared edge in opposite directions, the span is
        // mirrored: for n = 8, texels 1 to 3 become 4 to 6. Without this the box would cover the
        // wrong end of the neighbour's edge.
        if (CubeEdgesRunOpposite(static_cast<CubeFaceEdge>(edge), other.edge))
        {
            const int32_t mirroredMin = n - 1 - spanMax;
            spanMax = n - 1 - spanMin;
            spanMin = mirroredMin;
        }
        // The strip runs inwards from the shared edge and includes index depth, so an overflow of
        // 2 takes three rows or columns. TakeIn clamps a depth larger than the face.
        CubeTexelBox& box = boxes[other.face];
        switch (other.edge)
        {
            case kCubeEdgeLeft: TakeIn(box, 0, spanMin, depth, spanMax, n); break;
            case kCubeEdgeRight: TakeIn(box, n - 1 - depth, spanMin, n - 1, spanMax, n); break;
            case kCubeEdgeTop: TakeIn(box, spanMin, 0, spanMax, depth, n); break;
            default: TakeIn(box, spanMin, n - 1 - depth, spanMax, n - 1, n); break;
        }
        // An overflow longer than a whole face passes right across the neighbour, so the opposite
        // face is taken in completely.
        if (depth > n)
            TakeIn(boxes[kCubeOppositeFace[face]], 0, 0, n - 1, n - 1, n);
    }
}

// Averages the texels in the boxes that pass the cosine threshold. The context's direction table
// must have been built for this source's size.
void FilterCubeTexel(const Vector3f& direction, const CubeTexelBox boxes[kCubeFaceCount], const CubeFilterContext& context,
                     const CubeFaceImage source[kCubeFaceCount], float* out, CubeFilterKind kind, float threshold, float power,
                     bool solidAngleWeighting)
{
    // Face 0 decides the channel count for all six faces, and out must have room for that many
    // floats.
    const int32_t channels = std::min(source[0].GetChannels(), 4);
    double sums[4] = {0, 0, 0, 0};
    double weightSum = 0;
    const bool tableKind = kind == kCubeFilterCone || kind == kCubeFilterGaussian || kind == kCubeFilterCosinePowerTable;
    const int32_t lastEntry = context.weightCount - 1;
    for (int32_t face = 0; face < kCubeFaceCount; ++face)
    {
        const CubeTexelBox& box = boxes[face];
        const CubeFaceImage& table = context.directions[face];
        // A face whose box does not fit both the direction table and the source image is left out
        // whole, which prevents reads past either one.
        if (box.IsEmpty() || box.maxX >= table.GetWidth() || box.maxY >= table.GetHeight() || box.maxX >= source[face].GetWidth() ||
            box.maxY >= source[face].GetHeight() || box.minX < 0 || box.minY < 0)
            continue;
        for (int32_t y = box.minY; y <= box.maxY; ++y)
            for (int32_t x = box.minX; x <= box.maxX; ++x)
            {
                const float* entry = table.TexelAt(x, y);
                // For unit directions the dot product is the cosine of the angle between them. It
                // falls as the angle grows, so a value below the threshold lies outside the cone.
                const float q = entry[0] * direction.x + entry[1] * direction.y + entry[2] * direction.z;
                double weight = 0;
                if (kind == kCubeFilterCosinePower)
                {
                    // Texels at or behind 90 degrees are dropped even if the threshold lets them
                    // through, because a negative base with a fractional power gives NaN. This
                    // kind always uses the solid angle, whatever solidAngleWeighting says.
                    if (q < threshold || q <= 0)
                        continue;
                    weight = std::pow(static_cast<double>(q), static_cast<double>(power)) * entry[3];
                }
                else
                {
                    if (q < threshold)
                        continue;
                    weight = solidAngleWeighting ? entry[3] : 1.0;
                    if (tableKind)
                    {
                        if (lastEntry < 0)
                            continue;
                        // A cosine a hair below 0 (a 90-degree cone) still reads entry 0.
                        weight *= context.weights[std::clamp(static_cast<int32_t>(static_cast<float>(lastEntry) * q), 0, lastEntry)];
                    }
                    else if (kind == kCubeFilterCosine)
                        weight *= q > 0 ? q : 0.0f;
                }
                const float* texel = source[face].TexelAt(x, y);
                for (int32_t c = 0; c < channels; ++c)
                    sums[c] += weight * texel[c];
                weightSum += weight;
            }
    }
    // No texel had weight, for instance because the weight table is missing. The source texel in
    // this direction is copied instead of dividing by zero; if the lookup gives null, out keeps
    // its old contents.
    if (weightSum == 0)
    {
        if (const float* texel = CubeDirectionToTexelPointer(direction, source))
            std::memcpy(out, texel, sizeof(float) * static_cast<size_t>(channels));
        return;
    }
    // Dividing by the weight sum means that only the ratios between weights matter, and a cube of
    // one colour keeps that colour.
    for (int32_t c = 0; c < channels; ++c)
        out[c] = static_cast<float>(sums[c] / weightSum);
}

// Filters rows firstRow up to but not including endRow, cut to the image. It writes only those
// rows of the destination, so jobs with separate ranges can share one face.
void FilterCubeFaceRows(const CubeFaceImage source[kCubeFaceCount], CubeFaceImage& destination, int32_t face, int32_t firstRow,
                        int32_t endRow, int32_t radius, float threshold, float power, CubeFilterKind kind, bool solidAngleWeighting,
                        CubeFixupKind fixupKind, const CubeFilterContext& context)
{
    const int32_t size = destination.GetWidth();
    endRow = std::min(endRow, destination.GetHeight());
    for (int32_t y = std::max(firstRow, 0); y < endRow; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            // The direction comes from the destination's size, while the extents below use the
            // source's size. The two may differ, as they do between mip levels.
            const Vector3f d = CubeTexelToDirection(face, size, fixupKind, static_cast<float>(x), static_cast<float>(y));
            CubeTexelBox boxes[kCubeFaceCount];
            for (CubeTexelBox& box : boxes)
                box.SetEmpty();
            ComputeFilterExtents(d, source[0].GetWidth(), radius, boxes);
            FilterCubeTexel(d, boxes, context, source, destination.TexelAt(x, y), kind, threshold, power, solidAngleWeighting);
        }
}

// Turns the cone into a search radius in source texels and a cosine threshold, then filters the
// faces one after another with the rows of each face split into jobs. The context must already be
// prepared for the same source size, kind, cone and power.
void FilterCubeFaces(const CubeFaceImage source[kCubeFaceCount], CubeFaceImage destination[kCubeFaceCount], CubeFilterKind kind,
                     bool solidAngleWeighting, CubeFixupKind fixupKind, float coneAngle, float power, float radiusScale,
                     int32_t radiusLimit, const CubeFilterContext& context, const CubeFilterProgress& progress)
{
    const int32_t sourceSize = source[0].GetHeight();
    const float texelAngle = CubeTexelAngle(sourceSize);
    const float halfAngle = CubeFilterHalfAngle(sourceSize, coneAngle);
    // A non-positive scale would make the radius infinite: no scaling then.
    const float scale = radiusScale > 0 ? radiusScale : 1.0f;
    // The radius is the half-angle counted in texel angles, rounded up. For a 64-texel source and
    // a 30-degree cone, 15 / 0.895 gives 17; a radiusScale of 2 shrinks that to 9.
    const double wanted = std::ceil(static_cast<double>(halfAngle) / (static_cast<double>(texelAngle) * scale));
    // The comparison is made in double because converting an out-of-range value to int32_t is
    // undefined. Half the maximum leaves room for adding a texel coordinate in
    // ComputeFilterExtents.
    int32_t radius = wanted > static_cast<double>(INT32_MAX / 2) ? INT32_MAX / 2 : static_cast<int32_t>(wanted);
    // A limit of 0 or less means no limit. Limiting the radius cuts only the texel boxes; the
    // threshold still follows the full half-angle.
    if (radiusLimit > 0 && radiusLimit < radius)
        radius = radiusLimit;
    radius = std::max(radius, 1);
    const float threshold = std::cos(halfAngle * kRadiansPerDegree);

    for (int32_t face = 0; face < kCubeFaceCount; ++face)
    {
        FaceRowJobs jobs{source,
                         &destination[face],
                         face,
                         GetImageRowJobSplit(destination[face].GetHeight()),
                         radius,
                         threshold,
                         power,
                         kind,
                         solidAngleWeighting,
                         fixupKind,
                         &context};
        if (jobs.split.jobCount > 0)
        {
            JobGroupHandle handle;
            handle.SubmitIterationsOrRunHere(&FilterCubeFaceRowsJob, &jobs, static_cast<uint32_t>(jobs.split.jobCount), nullptr,
                                             kJobFlagStartAtOnce);
            // The wait comes before the end of the loop body because the jobs hold a pointer to
            // the local struct. It also means the progress call below reports a finished face.
            SyncJobGroup(handle);
        }
        // Progress moves by a sixth of the range per face: from 0.25 to 0.5, the third face
        // reports 0.25 + 3/6 * 0.25 = 0.375.
        if (progress.callback != nullptr)
            progress.callback(progress.user, progress.start + static_cast<float>(face + 1) / 6.0f * (progress.end - progress.start),
                              progress.end - progress.start, progress.start);
    }
}

// Level 0 is copied and each later level is filtered from the level before it in sources. One
// context serves the whole chain, and its tables are rebuilt per level because they depend on the
// source size and the cone.
void FilterCubeMipChain(CubeFaceImage (*sources)[kCubeFaceCount], CubeFaceImage (*destinations)[kCubeFaceCount], int32_t levelCount,
                        const CubeMipChainOptions& options, float glossExponent)
{
    if (sources == nullptr || destinations == nullptr)
        return;
    levelCount = std::min(levelCount, kCubeFilterMaxLevels);
    CubeFilterContext context;
    for (int32_t level = 0; level < levelCount; ++level)
    {
        // Each level gets an equal share of the progress range: of 8 levels, level 1 covers 0.125
        // to 0.25. Level 0 makes no progress call, as it never reaches FilterCubeFaces.
        CubeFilterProgress progress{options.progress, options.progressUser, static_cast<float>(level) / static_cast<float>(levelCount),
                                    static_cast<float>(level + 1) / static_cast<float>(levelCount)};
        const CubeFixupKind fixup = level < options.firstFixupLevel ? kCubeFixupNone : options.fixupKind;
        float coneAngle = 0, power = 0;
        if (options.filterKind == kCubeFilterCosinePower)
        {
            // For this kind the level value is the exponent, not an angle. A 180-degree cone opens
            // the whole hemisphere and leaves the narrowing to the power.
            coneAngle = 180.0f;
            power = std::min(options.levelValues[level], 4096.0f);
        }
        else
        {
            coneAngle = options.levelValues[level];
            // Derives a cosine power from the cone angle, with narrower cones giving higher
            // powers. With glossExponent 1, 90 degrees gives p = 0.5 and 2 / 0.0625 - 2 = 30,
            // while 180 degrees gives 0. Among the kinds that reach this branch, only the
            // cosine-power table uses it.
            const float p = std::pow(coneAngle / 180.0f, 1.0f / glossExponent);
            power = 2.0f / (p * p * p * p) - 2.0f;
        }
        if (level == 0)
        {
            for (int32_t face = 0; face < kCubeFaceCount; ++face)
            {
                const CubeFaceImage& from = sources[0][face];
                CubeFaceImage& to = destinations[0][face];
                if (from.GetData() == nullptr || to.GetData() == nullptr)
                    continue;
                if (from.GetChannels() == 4 && to.GetChannels() == 4)
                {
                    // The views wrap the faces' own memory, so the blit writes straight into the
                    // destination face. A row takes 16 bytes per texel: four floats of 4 bytes.
                    ImageBuffer source, destination;
                    source.InitView(from.GetWidth(), from.GetHeight(), from.GetWidth() * 16, kTexFormatARGBFloat, from.GetData());
                    destination.InitView(to.GetWidth(), to.GetHeight(), to.GetWidth() * 16, kTexFormatARGBFloat, to.GetData());
                    ImageBuffer::Blit(source, destination, kBlitModeBilinear);
                }
                else if (from.GetChannels() == to.GetChannels() && from.GetWidth() == to.GetWidth() && from.GetHeight() == to.GetHeight())
                    // Three-channel faces are not ARGBFloat rows: copied as they are.
                    std::memcpy(to.GetData(), from.GetData(),
                                sizeof(float) * static_cast<size_t>(from.GetWidth()) * from.GetHeight() * from.GetChannels());
            }
            continue;
        }
        // The input comes from sources, not destinations, so a level builds on the previous
        // filtered result only if the caller passes the same faces in both arrays.
        const CubeFaceImage* source = sources[level - 1];
        const int32_t sourceSize = source[0].GetWidth();
        BuildFilterWeightTable(context.weights, context.weightCount, options.filterKind, CubeFilterHalfAngle(sourceSize, coneAngle), power);
        // Without direction tables nothing can be filtered, so this level and the ones after it
        // stay unwritten.
        if (!BuildCubeDirectionTable(sourceSize, context.directions, fixup))
            return;
        FilterCubeFaces(source, destinations[level], options.filterKind, options.solidAngleWeighting != 0, fixup, coneAngle, power,
                        options.radiusScale, options.radiusLimit, context, progress);
        // Edge fixup rewrites finished texels, so it has to follow the filtering of all six faces.
        FixupCubeEdges(destinations[level], fixup, options.fixupWidth);
    }
}

// Evaluates the real spherical harmonics of bands 0 to 4, with order m of band l at index l * l +
// l + m. The direction must have unit length, since the polynomials rely on it. For (0, 0, 1) only
// indices 0, 2, 6, 12 and 20 are non-zero.
void EvaluateSHBasis25(const Vector3f& direction, double basis[25])
{
    const double x = direction.x, y = direction.y, z = direction.z;
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    basis[0] = 0.28209479177387814;
    basis[1] = -0.4886025119029199 * y;
    basis[2] = 0.4886025119029199 * z;
    basis[3] = -0.4886025119029199 * x;
    basis[4] = 1.0925484305920792 * x * y;
    basis[5] = -1.0925484305920792 * y * z;
    basis[6] = 0.31539156525252005 * (3 * z2 - 1);
    basis[7] = -1.0925484305920792 * x * z;
    basis[8] = 0.5462742152960396 * (x2 - y2);
    basis[9] = 0.5900435899266435 * (y * y2 - 3 * x2 * y);
    basis[10] = 2.890611442640554 * x * y * z;
    basis[11] = -0.4570457994644658 * y * (5 * z2 - 1);
    basis[12] = 0.3731763325901154 * z * (5 * z2 - 3);
    basis[13] = -0.4570457994644658 * x * (5 * z2 - 1);
    basis[14] = 1.445305721320277 * (x2 - y2) * z;
    basis[15] = -0.5900435899266435 * (x * x2 - 3 * x * y2);
    basis[16] = 2.5033429417967046 * x * y * (x2 - y2);
    basis[17] = -1.7701307697799304 * (3 * x2 * y - y * y2) * z;
    basis[18] = 0.9461746957575601 * x * y * (7 * z2 - 1);
    basis[19] = -0.6690465435572892 * y * z * (7 * z2 - 3);
    basis[20] = 0.10578554691520431 * (35 * z2 * z2 - 30 * z2 + 3);
    basis[21] = -0.6690465435572892 * x * z * (7 * z2 - 3);
    basis[22] = 0.47308734787878004 * (x2 - y2) * (7 * z2 - 1);
    basis[23] = -1.7701307697799304 * (x * x2 - 3 * x * y2) * z;
    basis[24] = 0.6258357354491761 * (x2 * x2 - 6 * x2 * y2 + y2 * y2);
}

// Projects the source onto 25 coefficients per channel, then evaluates them with the cosine
// factors for each destination texel. The cost per destination texel therefore does not depend on
// the source size. The context's direction tables are rebuilt twice and end up fitting the
// destination, so they must be prepared again before filtering from another size.
void ProjectCubeIrradiance(const CubeFaceImage source[kCubeFaceCount], CubeFaceImage destination[kCubeFaceCount], bool solidAngleWeighting,
                           CubeFixupKind fixupKind, CubeFilterContext& context)
{
    const int32_t sourceSize = source[0].GetWidth(), sourceChannels = source[0].GetChannels();
    if (sourceSize < 1 || sourceChannels < 3 || !BuildCubeDirectionTable(sourceSize, context.directions, fixupKind))
        return;
    double coefficients[4][25] = {};
    double total = 0;
    double basis[25];
    for (int32_t face = 0; face < kCubeFaceCount; ++face)
    {
        // All six source faces must agree in size and channels. A mismatch returns before any
        // destination texel has been written.
        if (source[face].GetWidth() != sourceSize || source[face].GetHeight() != sourceSize || source[face].GetChannels() != sourceChannels)
            return;
        for (int32_t y = 0; y < sourceSize; ++y)
            for (int32_t x = 0; x < sourceSize; ++x)
            {
                const float* entry = context.directions[face].TexelAt(x, y);
                const double weight = solidAngleWeighting ? entry[3] : 1.0;
                EvaluateSHBasis25(Vector3f(entry[0], entry[1], entry[2]), basis);
                const float* texel = source[face].TexelAt(x, y);
                // A source without alpha counts as opaque, so a four-channel destination still
                // receives a meaningful fourth value.
                const double alpha = sourceChannels >= 4 ? texel[3] : 1.0;
                for (int j = 0; j < 25; ++j)
                {
                    coefficients[0][j] += basis[j] * texel[0] * weight;
                    coefficients[1][j] += basis[j] * texel[1] * weight;
                    coefficients[2][j] += basis[j] * texel[2] * weight;
                    coefficients[3][j] += basis[j] * alpha * weight;
                }
                total += weight;
            }
    }
    if (total == 0)
        return;
    // Scales the weights to sum to 4 pi, the area of the unit sphere, whichever weighting was
    // used. A constant 1 then gives coefficient 0 the value 0.2821 * 12.566 = 3.545, and
    // multiplying by the basis value 0.2821 returns 1.
    const double scale = 12.566370614359172 / total;
    for (auto& channel : coefficients)
        for (double& coefficient : channel)
            coefficient *= scale;

    const int32_t size = destination[0].GetWidth();
    // The same tables are now refilled for the destination's size; the source directions are no
    // longer needed, as the coefficients hold the whole result.
    if (size < 1 || !BuildCubeDirectionTable(size, context.directions, fixupKind))
        return;
    for (int32_t face = 0; face < kCubeFaceCount; ++face)
    {
        CubeFaceImage& out = destination[face];
        // A destination face of another size or with fewer than three channels is skipped, and the
        // others are still written.
        if (out.GetWidth() != size || out.GetHeight() != size || out.GetChannels() < 3)
            continue;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
            {
                const float* entry = context.directions[face].TexelAt(x, y);
                EvaluateSHBasis25(Vector3f(entry[0], entry[1], entry[2]), basis);
                float sums[4] = {0, 0, 0, 0};
                for (int j = 0; j < 25; ++j)
                    for (int c = 0; c < 4; ++c)
                        sums[c] += static_cast<float>(coefficients[c][j] * basis[j] * kBandFactors[BandOf(j)]);
                float* texel = out.TexelAt(x, y);
                texel[0] = sums[0], texel[1] = sums[1], texel[2] = sums[2];
                if (out.GetChannels() >= 4)
                    texel[3] = sums[3];
            }
    }
}
} // namespace morix
