/*
 * Turns a sorted list of UI elements into draw batches, their sub-batches and one record per
 * element that says where its mesh data comes from and what color it gets. A batch spans
 * neighbours with one material; a sub-batch spans those that can also share one set of shader
 * properties and one vertex range. Running vertex and index totals place each sub-batch after the
 * one before it. Sub-batches and their property stores outlive a Reset and are reused by the next
 * build, so usedSubBatches, not the array's size, tells how many count.
 */
#include "Modules/UI/Batching/CanvasBatchBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Modules/UI/Batching/CanvasJobs.h"
#include "Modules/UI/Batching/CanvasSort.h"

namespace morix
{
namespace
{
// Vertices are numbered from the sub-batch's base, so this many give indices 0 to 65534, which fit
// the two-byte indices.
constexpr int32_t kMaxSubBatchVertices = 65535;
constexpr float kInf = std::numeric_limits<float>::infinity();

FastPropertyName s_MainTex("_MainTex");
FastPropertyName s_MainTexTexelSize("_MainTex_TexelSize");
FastPropertyName s_AlphaTex("_AlphaTex");
FastPropertyName s_TextureSampleAdd("_TextureSampleAdd");
FastPropertyName s_UseClipRect("_UseClipRect");
FastPropertyName s_ClipRect("_ClipRect");

// Clamps to 0..1 and rounds to the nearest of 255 steps: 0.5 becomes 128 / 255, about 0.502. A NaN
// fails both comparisons and becomes 0.
float Quantise(float c)
{
    const float clamped = c > 1.0f ? 1.0f : (c >= 0.0f ? c : 0.0f);
    return std::floor(clamped * 255.0f + 0.5f) / 255.0f;
}

// The record's store, held by it alone, cleared with its memory kept.
ShaderPropertyStore& OwnStore(CanvasSubBatch& sub)
{
    // A count above 1 means someone else still holds the store, so clearing it would change their
    // properties. This record drops its share and gets a new store instead.
    if (sub.properties != nullptr && sub.properties->GetRefCount() > 1)
    {
        sub.properties->Release();
        sub.properties = nullptr;
    }
    if (sub.properties == nullptr)
        sub.properties = ShaderPropertyStore::Create(kMemShader);
    sub.properties->Clear(true);
    // Room for the six properties FillProperties sets.
    sub.properties->Reserve(6);
    return *sub.properties;
}

void FillProperties(ShaderPropertyStore& store, const RenderElement& first)
{
    store.SetTextureId(s_MainTex.GetId(), first.textureID, kTexDim2D, 0);
    store.SetVector(s_MainTexTexelSize.GetId(), first.textureData, kShaderPropertyFlagsNone);
    store.SetTextureId(s_AlphaTex.GetId(), first.alphaTextureID, kTexDim2D, 0);
    // For an alpha-only texture 1 is added to red, green and blue and nothing to alpha; other
    // textures are left as sampled.
    store.SetVector(s_TextureSampleAdd.GetId(), first.alpha8 ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0), kShaderPropertyFlagsNone);
    store.SetFloat(s_UseClipRect.GetId(), kShaderPropertyFlagsNone, first.rectClipping ? 1.0f : 0.0f);
    const Vector4f& r = first.clipRect;
    // The element's rectangle is position and size, the shader's is two corners: (10, 20, 100, 50)
    // becomes (10, 20, 110, 70). Without clipping the corners are infinite, so the rectangle
    // encloses everything.
    store.SetVector(s_ClipRect.GetId(), first.rectClipping ? Vector4f(r.x, r.y, r.x + r.z, r.y + r.w) : Vector4f(-kInf, -kInf, kInf, kInf),
                    kShaderPropertyFlagsNone);
}

// Whether next continues the run that first opened.
bool ContinuesRun(const RenderElement& first, const RenderElement& next)
{
    // The clip rectangles are compared only when clipping is on, so leftover values in unclipped
    // elements do not split a run.
    return !next.nestedCanvas && next.materialID == first.materialID && next.rectClipping == first.rectClipping &&
           next.textureID == first.textureID && next.alpha8 == first.alpha8 && (!first.rectClipping || ClipRectsEqual(first.clipRect, next.clipRect));
}
} // namespace

CanvasBatchOutput::CanvasBatchOutput()
    : batches(kMemRenderer), subBatches(kMemRenderer), boundsMin(kInf, kInf, kInf), boundsMax(-kInf, -kInf, -kInf)
{
}

CanvasBatchOutput::~CanvasBatchOutput() { Release(); }

// Leaves subBatches alone, so their stores can be used again. The bounds go back to inverted
// infinities, which any real bounds replace through min and max.
void CanvasBatchOutput::Reset()
{
    batches.clear();
    usedSubBatches = 0;
    boundsMin = Vector3f(kInf, kInf, kInf);
    boundsMax = Vector3f(-kInf, -kInf, -kInf);
}

void CanvasBatchOutput::Release()
{
    // The jobs are let go before the property stores and arrays of the output are freed.
    ReleaseCanvasBatchJobs(*this);
    for (CanvasSubBatch& sub : subBatches)
        if (sub.properties != nullptr)
            sub.properties->Release();
    subBatches.ReleaseStorage();
    batches.ReleaseStorage();
    // With the arrays emptied, usedSubBatches must return to 0, or the next build would index past
    // the end.
    Reset();
}

void BuildCanvasBatches(CanvasBatchOutput& output, const RenderElement* sorted, BatchDrawRecord* records, size_t count, const ColorRGBA& tint)
{
    BuildCanvasBatchesInSpace(output, sorted, records, count, tint, GetActiveColorSpace() == kColorSpaceLinear);
}

// Needs count entries in both sorted and records. It adds to the output without resetting it,
// while its vertex and index totals start at 0, so the output must be reset beforehand. With a
// count of 0 the bounds come out inverted.
void BuildCanvasBatchesInSpace(CanvasBatchOutput& output, const RenderElement* sorted, BatchDrawRecord* records, size_t count,
                               const ColorRGBA& tint, bool linear)
{
    Vector3f boundsMin(kInf, kInf, kInf);
    Vector3f boundsMax(-kInf, -kInf, -kInf);
    // The tint is rounded before any change to linear space, so the steps are even in gamma space.
    // Alpha is not converted.
    ColorRGBA t(Quantise(tint.r), Quantise(tint.g), Quantise(tint.b), Quantise(tint.a));
    if (linear)
        t = ColorRGBA(GammaToLinearSpace(t.r), GammaToLinearSpace(t.g), GammaToLinearSpace(t.b), t.a);
    int32_t indicesWritten = 0;
    int32_t verticesWritten = 0;
    bool warned = false;
    size_t i = 0;
    while (i < count)
    {
        CanvasDrawBatch& batch = output.batches.emplace_back();
        // A nested canvas takes a batch of its own with no sub-batches and leaves an empty record,
        // which keeps records in step with sorted.
        if (sorted[i].nestedCanvas)
        {
            batch.kind = kCanvasDrawBatchNestedCanvas;
            records[i] = BatchDrawRecord();
            ++i;
            continue;
        }
        batch.materialID = sorted[i].materialID;
        batch.firstSubBatch = output.usedSubBatches;
        for (;;)
        {
            // Grows only when every kept sub-batch is in use. This happens before the reference
            // below is taken, so the reference stays good while the run is filled.
            if (static_cast<size_t>(output.usedSubBatches) == output.subBatches.size())
                output.subBatches.emplace_back();
            CanvasSubBatch& sub = output.subBatches[static_cast<size_t>(output.usedSubBatches++)];
            // The element that opens the run supplies the properties for all of it, even if it is
            // itself not valid.
            const RenderElement& first = sorted[i];
            FillProperties(OwnStore(sub), first);
            sub.topology = 0;
            sub.firstByte = 2 * indicesWritten;
            sub.baseVertex = verticesWritten;
            sub.firstVertex = 0;
            sub.instanceCount = 0;
            for (;;)
            {
                const RenderElement& element = sorted[i];
                BatchDrawRecord& record = records[i];
                // A count above the int32 range would turn negative here, so the size test below
                // uses the unsigned original and comes before this value is added up.
                const int32_t vertices = static_cast<int32_t>(element.subMesh.vertexCount);
                if (!element.valid)
                {
                    record = BatchDrawRecord();
                }
                else if (element.subMesh.vertexCount > uint32_t(kMaxSubBatchVertices))
                {
                    // It fits no sub-batch: dropped, and the build says so once.
                    if (!warned)
                        PostLogMessageFormat(kLogModeWarning, 0, MORIX_SOURCE_FILE, __LINE__,
                                             "A UI element of %u vertices is not drawn: a draw takes at most %d.", element.subMesh.vertexCount,
                                             kMaxSubBatchVertices);
                    warned = true;
                    record = BatchDrawRecord();
                }
                else if (verticesWritten - sub.baseVertex + vertices > kMaxSubBatchVertices)
                {
                    // Leaves without advancing i, so the same element opens the next sub-batch.
                    // With 60000 vertices written, 10000 more would make 70000; the next sub-batch
                    // starts at base 60000 and takes them. This cannot repeat forever, as an
                    // element that passed the size test fits an empty sub-batch.
                    break;
                }
                else
                {
                    record.meshData = element.meshData;
                    record.firstVertex = static_cast<int32_t>(element.subMesh.firstVertex);
                    record.vertexCount = vertices;
                    record.firstByte = static_cast<int32_t>(element.subMesh.firstByte);
                    record.indexCount = static_cast<int32_t>(element.subMesh.indexCount);
                    record.transform = element.transform;
                    record.subBatchBaseVertex = sub.baseVertex;
                    record.valid = true;
                    ColorRGBA e = element.color;
                    if (linear)
                        e = ColorRGBA(GammaToLinearSpace(e.r), GammaToLinearSpace(e.g), GammaToLinearSpace(e.b), e.a);
                    // The element's color is converted but not rounded. Inherited alpha is
                    // multiplied in as it is: tint 1, element 0.5 and inherited 0.5 give 0.25.
                    record.color = ColorRGBA(t.r * e.r, t.g * e.g, t.b * e.b, t.a * e.a * element.inheritedAlpha);
                    // Only elements that are drawn widen the bounds; invalid and oversized ones do
                    // not reach this branch.
                    boundsMin = Vector3f(std::min(boundsMin.x, element.boundsMin.x), std::min(boundsMin.y, element.boundsMin.y),
                                         std::min(boundsMin.z, element.boundsMin.z));
                    boundsMax = Vector3f(std::max(boundsMax.x, element.boundsMax.x), std::max(boundsMax.y, element.boundsMax.y),
                                         std::max(boundsMax.z, element.boundsMax.z));
                    indicesWritten += record.indexCount;
                    verticesWritten += vertices;
                }
                ++i;
                if (i >= count || !ContinuesRun(first, sorted[i]))
                    break;
            }
            // Half of firstByte is the index total when the sub-batch opened: opened at byte 12
            // and closed at 18 indices, it holds 18 - 6 = 12. A run with nothing to draw keeps its
            // sub-batch with counts of 0.
            sub.indexCount = indicesWritten - sub.firstByte / 2;
            sub.vertexCount = verticesWritten - sub.baseVertex;
            ++batch.subBatchCount;
            // A new texture, a new clip rectangle or a full vertex range stays in this batch and
            // opens another sub-batch; a new material, a nested canvas or the end of the list
            // closes it.
            if (i >= count || sorted[i].nestedCanvas || sorted[i].materialID != batch.materialID)
                break;
        }
    }
    output.boundsMin = boundsMin;
    output.boundsMax = boundsMax;
}
} // namespace morix
