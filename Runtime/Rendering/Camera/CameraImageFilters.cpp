/*
 * Runs a camera's image filters as a chain of textures. RenderImageFilters does the work; the two
 * camera entry points pick the list, the source and the destination and fetch the global shader
 * context, without which the chain is skipped. Intermediates are borrowed from the temporary pool
 * and handed back here, while source and destination stay the caller's, which is why releases
 * compare against the source.
 */
#include "Runtime/Rendering/Camera/CameraImageFilters.h"

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/CameraTargetFormat.h"

namespace morix
{
namespace
{
constexpr const char kTemporaryName[] = "ImageEffects Temp";

int32_t TargetFormat(bool hdr) { return GetCameraTargetColorFormat(hdr, false, GetCameraStackVRDevice() != nullptr); }

bool Is2DArray(const RenderTexture* texture) { return texture != nullptr && texture->GetDimension() == kTexDim2DArray; }

// An array destination is blitted with slice -1, anything else, null included, with slice 0.
int32_t DepthSliceFor(const RenderTexture* destination) { return Is2DArray(destination) ? -1 : 0; }

// A temporary made ready for a filter to write: upright, named, its old contents not kept.
RenderTexture* Prepare(RenderTexture* texture)
{
    // Null passes through, so a failed pool request reaches the caller as null instead of being
    // dereferenced.
    if (texture == nullptr)
        return nullptr;
    texture->SetTexelSizeYSign(true);
    texture->SetName(kTemporaryName);
    texture->DiscardContents();
    return texture;
}

// A screen-size temporary (the current camera's target size) without depth.
RenderTexture* TakeScreenTemporary(bool hdr, bool array)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    if (pool == nullptr)
        return nullptr;
    return Prepare(pool->GetWithParametersAndDepth(-1, -1, kDepthFormatNone, TargetFormat(hdr),
                                                   array ? kTempRequest2DArray : kTempRequestNone, 0, 1, kRTMemorylessNone, array ? 2 : 1));
}

// A temporary shaped like the given texture (one sample) in the camera format for hdr.
RenderTexture* TakeTemporaryLike(const RenderTexture* like, bool hdr, bool dropDynamicScale, bool addSRGB)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    if (pool == nullptr)
        return nullptr;
    // With no texture to copy the shape from, as when the chain reads from a null source, the
    // temporary falls back to screen size without depth.
    if (like == nullptr)
        return TakeScreenTemporary(hdr, false);
    // Only the fields copied here carry over; the others keep the descriptor's defaults. Format
    // and sample count are set separately, so a temporary can match its model in size while
    // differing in format, as happens after a filter that turns the image to LDR.
    const RenderTextureDesc& from = like->GetDesc();
    RenderTextureDesc desc;
    desc.width = from.width;
    desc.height = from.height;
    desc.volumeDepth = from.volumeDepth;
    desc.depthFormat = from.depthFormat;
    desc.dimension = from.dimension;
    desc.flags = from.flags;
    desc.antiAliasing = 1;
    desc.colorFormat = TargetFormat(hdr);
    if (dropDynamicScale)
        desc.SetFlag(kRTFlagDynamicScale, false);
    if (addSRGB)
        desc.SetFlag(kRTFlagSRGB, true);
    return Prepare(pool->Get(desc));
}

void ReleaseUnlessSource(RenderTexture* texture, const RenderTexture* source)
{
    // The source belongs to the caller, so it must not go back to the pool. Passing null as the
    // source releases the texture unconditionally.
    if (texture != nullptr && texture != source)
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->Release(texture);
}

void DiscardContentsOf(RenderTexture* target)
{
    if (target != nullptr)
        target->DiscardContents();
}

// No filter: a plain copy. The last camera of a stack copying into its final texture keeps
// its own pixel rectangle there.
void CopyWithoutFilters(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // The viewport is saved before anything here can change it and restored after the blit, so the
    // caller's setting survives the copy.
    const RectInt saved = device->GetViewport();
    DiscardContentsOf(destination);
    bool keepViewport = false;
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    if (destination != nullptr && stack != nullptr && stack->GetCurrentCamera() != nullptr && stack->IsLastCamera() &&
        stack->GetFinalTarget() == destination)
    {
        device->SetViewport(RectRoundToInt(stack->GetCurrentCamera()->GetPixelRect()));
        keepViewport = true;
    }
    BlitTexture(context, source, destination, DepthSliceFor(destination), Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), keepViewport);
    device->SetViewport(saved);
}

void RunFilter(const ImageFilter& filter, RenderTexture* source, RenderTexture* destination)
{
    // An entry without a callback is skipped, and nothing is then written to its destination.
    if (filter.callback != nullptr)
        filter.callback(filter.component, source, destination);
}

// The scene target of the camera: its stack's when it renders in one, else its current target.
RenderTexture* SceneTargetOf(Camera& camera)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    return stack != nullptr ? stack->GetSceneTarget() : camera.GetCurrentTargetTexture();
}

const ImageFilters* FiltersOf(const Camera& camera)
{
    // Null for a camera without a built-in render loop object; the callers treat that as having no
    // filters.
    const BuiltinRenderLoop* loop = camera.GetBuiltinRenderLoopObject();
    return loop != nullptr ? &loop->imageFilters : nullptr;
}

ShaderPassContext* GlobalContext()
{
    CreateGlobalShaderPassContext();
    return GetGlobalShaderPassContext();
}
} // namespace

// Example with three filters A, B and C, an HDR source and B marked transformsToLDR: A writes an
// HDR temporary, B reads it and writes an LDR one, and C reads that and writes the destination.
// Each temporary is released right after the filter that read it, so at most two are held at once
// in this loop.
void RenderImageFilters(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination,
                        const dynamic_array<ImageFilter>& list)
{
    const size_t count = list.size();
    // 1. Nothing to run: a copy, unless the image is already where it goes.
    if (count == 0)
    {
        if (source != destination)
            CopyWithoutFilters(context, source, destination);
        return;
    }
    // 2.
    bool hdr = source != nullptr && IsHDRRenderTextureFormat(source->GetColorFormat());
    // In linear colour space the temporaries between filters carry the sRGB flag. The extra
    // temporary of step 5 is requested without adding it.
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    RenderTexture* current = source;
    // 3. A filter after the upscale reads a screen-size copy of the source.
    if (list[0].kind == kImageFilterAfterScale && (count > 1 || source != destination))
    {
        RenderTexture* copy = TakeScreenTemporary(hdr, Is2DArray(source));
        BlitTexture(context, source, copy, 0);
        current = copy;
    }
    // 4. Every filter but the last writes a fresh temporary.
    for (size_t i = 0; i + 1 < count; ++i)
    {
        // Cleared before the temporary is taken, so the marked filter's own output is already
        // non-HDR. The flag is not set again later in the chain.
        if (list[i].transformsToLDR != 0)
            hdr = false;
        // The dynamic-scale decision looks at the next filter, because that is the one which will
        // read this texture.
        RenderTexture* next = TakeTemporaryLike(current, hdr, list[i + 1].kind == kImageFilterAfterScale, linear);
        RunFilter(list[i], current, next);
        // On the first turn current may still be the source itself, which this leaves alone.
        ReleaseUnlessSource(current, source);
        current = next;
    }
    // 5. The last into the destination; in place it needs one more temporary.
    const ImageFilter& last = list[count - 1];
    if (last.transformsToLDR != 0)
        hdr = false;
    RenderTexture* output = destination;
    // True only when the last filter would read and write the same texture. One filter in place
    // needs the detour; with two, the last already reads a temporary and can write the destination
    // directly. A null source and null destination match as well, and the temporary is then
    // screen-sized.
    const bool throughTemporary = destination == current;
    if (throughTemporary)
        output = TakeTemporaryLike(destination, hdr, last.kind == kImageFilterAfterScale, false);
    DiscardContentsOf(output);
    RunFilter(last, current, output);
    // Must come after the last filter has run, since that filter reads current.
    ReleaseUnlessSource(current, source);
    // 6. The temporary's image goes back into the destination.
    if (throughTemporary && output != nullptr)
    {
        DiscardContentsOf(destination);
        BlitTexture(context, output, destination, DepthSliceFor(destination));
        // The null source makes this release unconditional: output is the temporary taken in step
        // 5, not the caller's texture.
        ReleaseUnlessSource(output, nullptr);
    }
}

RenderTexture* RenderOpaqueImageFilters(Camera& camera)
{
    RenderTexture* target = SceneTargetOf(camera);
    const ImageFilters* filters = FiltersOf(camera);
    ShaderPassContext* context = GlobalContext();
    // Source and destination are the same texture, so an empty opaque list costs no copy.
    if (filters != nullptr && context != nullptr)
        RenderImageFilters(*context, target, target, filters->GetOpaque());
    // Looked up again instead of returning target, so the answer reflects any change made while
    // the filters ran.
    return SceneTargetOf(camera);
}

RenderTexture* RenderFinalImageFilters(Camera& camera)
{
    CameraStackRenderingState* stack = GetCurrentCameraStackState();
    RenderTexture* source = SceneTargetOf(camera);
    // Outside a stack the destination is the source, so an empty list leaves the image where it
    // is.
    RenderTexture* destination = stack != nullptr ? stack->GetFinalTarget() : source;
    const ImageFilters* filters = FiltersOf(camera);
    ShaderPassContext* context = GlobalContext();
    if (context != nullptr)
    {
        // A shared empty list for cameras without filters. Going through RenderImageFilters even
        // then matters: its empty-list path is what copies the image to the final target.
        static const dynamic_array<ImageFilter> none(kMemRenderer);
        RenderImageFilters(*context, source, destination, filters != nullptr ? filters->GetFinal() : none);
    }
    if (stack != nullptr && stack->IsLastCamera())
        return stack->GetFinalTarget();
    return source;
}
} // namespace morix
