/*
 * Turns decoded video frames into render textures, or draws them as a quad, through the passes of
 * one hidden material. The first request for a pass builds a table: it creates the material
 * holder, finds the passes by name and remembers the result, failures included. The blits take
 * their pass from that table, set the material's properties and run it, while the composite draw
 * looks up its own pass and emits the quad itself. All of this shares s_State and the one
 * material, so properties left by one operation are seen by the next unless they are set again.
 * Clean-up deletes the material and clears the flags, after which the next use starts over.
 */
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/Camera/Blit.h"

namespace morix
{
namespace
{
constexpr const char kShaderName[] = "Hidden/VideoDecode";
constexpr const char kCompositePassName[] = "Composite_RGBA_TO_RGBA";
constexpr int32_t kNamedEntries = 7;
// A name's position here is its table index. Callers pass bare indices, and VideoDecodeBlitPlanes
// treats 0 to 2 specially, so reordering the names would change which pass they run.
constexpr const char* kEntryNames[kNamedEntries] = {"YCbCr_TO_RGB1",
                                                    "YCbCrA_TO_RGBAFull",
                                                    "YCbCrA_TO_RGBA",
                                                    "Flip_RGBA_To_RGBA",
                                                    "Flip_RGBASplit_To_RGBA",
                                                    "Flip_SemiPlanarYCbCr_To_RGB1",
                                                    "Flip_SemiPlanarYCbCrA_To_RGBA"};

struct VideoDecodeMaterialHolder
{
    InstanceID shader = 0;
    int32_t mode = 1;
    Material* material = nullptr;
    // The material's ID, by which clean-up sees whether it still exists.
    InstanceID materialID = 0;
};

struct PropertyNames
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName secondTex{"_SecondTex"};
    FastPropertyName thirdTex{"_ThirdTex"};
    FastPropertyName alphaParam{"_AlphaParam"};
    FastPropertyName rightEyeOffset{"_RightEyeUVOffset"};
};

// The names are made on the first call rather than during static initialisation, and are then
// reused by every blit and draw.
const PropertyNames& Names()
{
    static const PropertyNames names;
    return names;
}

// The material pointers in the table and in composite are borrowed from the holder. They must be
// dropped whenever the holder's material is deleted, as VideoDecodeCleanup does.
struct DecodeState
{
    VideoDecodeMaterialHolder* holder = nullptr;
    VideoDecodePass table[kVideoDecodePassTableSize];
    bool built = false;
    VideoDecodePass composite;
    bool compositeLooked = false;
    bool resetRegistered = false;
};
DecodeState s_State;

// Only A to Z are folded, so the result does not depend on the locale: "flip_rgba_to_rgba" matches
// "Flip_RGBA_To_RGBA".
bool EqualsIgnoringASCIICase(const String& a, const char* b)
{
    const char* s = a.c_str();
    size_t i = 0;
    for (; s[i] != '\0' && b[i] != '\0'; ++i)
    {
        const char x = (s[i] >= 'A' && s[i] <= 'Z') ? char(s[i] - 'A' + 'a') : s[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    // Both strings must end together, so a prefix does not match. The size check also refuses a
    // String with an embedded zero, where the loop would stop before the real end.
    return s[i] == '\0' && b[i] == '\0' && i == a.size();
}

// The holder, made on first use; its material exists only when every check passed.
VideoDecodeMaterialHolder& Holder()
{
    if (s_State.holder != nullptr)
        return *s_State.holder;
    // The holder is stored before the checks and stays even when they fail, so a missing shader is
    // searched for and logged once here, not on every call, until clean-up removes the holder.
    s_State.holder = MORIX_NEW(VideoDecodeMaterialHolder, kMemVideo);
    VideoDecodeMaterialHolder& holder = *s_State.holder;
    ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String(kShaderName)) : nullptr;
    holder.shader = shader != nullptr ? shader->GetInstanceID() : 0;
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    const bool hasPass = runtime != nullptr && runtime->GetSubShaderCount() > 0 && runtime->GetSubShader(0).GetPassCount() > 0;
    // A shader that has a runtime form but no pass in its first sub-shader gets no material. One
    // with no runtime form still gets a material, which lets the last check below report that case
    // by its own message.
    if (shader != nullptr && (hasPass || runtime == nullptr))
        holder.material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    holder.materialID = holder.material != nullptr ? holder.material->GetInstanceID() : 0;
    if (holder.material == nullptr)
        MORIX_LOG_ERROR("Could not find material %s", kShaderName);
    else if (holder.material->GetShader() == nullptr)
        MORIX_LOG_ERROR("Material %s contains no shader.", kShaderName);
    else if (holder.material->GetShader()->GetRuntime() == nullptr)
        MORIX_LOG_ERROR("Shader %s in material %s contains no internal shader.", holder.material->GetShader()->GetName(), kShaderName);
    return holder;
}

// The usable material's runtime form, or null.
const ShaderRuntime* RuntimeOf(Material* material)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime : nullptr;
}

// Finds a pass in the first sub-shader by name and pairs its index with the shared material. With
// no usable runtime form the search is skipped and the error is still logged, so a missing shader
// gives one message for each name asked for.
VideoDecodePass FindPass(const char* name)
{
    Material* material = Holder().material;
    const ShaderRuntime* runtime = RuntimeOf(material);
    if (runtime != nullptr)
    {
        const SubShader& first = runtime->GetSubShader(0);
        for (int32_t i = 0; i < first.GetPassCount(); ++i)
            if (first.GetPass(i) != nullptr && EqualsIgnoringASCIICase(first.GetPass(i)->GetName(), name))
                return VideoDecodePass{i, material};
    }
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    MORIX_LOG_ERROR("Could not find video decode shader pass %s in shader %s", name, shader != nullptr ? shader->GetName() : "<not found>");
    return VideoDecodePass{};
}

void BuildTable()
{
    if (s_State.built)
        return;
    for (int32_t entry = 0; entry < kNamedEntries; ++entry)
        s_State.table[entry] = FindPass(kEntryNames[entry]);
    for (int32_t entry = kNamedEntries; entry < kVideoDecodePassTableSize; ++entry)
        s_State.table[entry] = VideoDecodePass{};
    // Set even when names were not found: the failures are kept and not retried until clean-up
    // clears the flag.
    s_State.built = true;
}

void FindCompositePass()
{
    BuildTable();
    if (s_State.compositeLooked)
        return;
    // Looked up apart from the table, so a shader without this pass logs its error only when
    // compositing is first asked for, and the conversion entries stay usable.
    s_State.composite = FindPass(kCompositePassName);
    s_State.compositeLooked = true;
}

// The material the extra textures go to: the entry's, else the decode material itself.
Material* TargetOf(int32_t entry)
{
    // The fallback covers an index outside the table as well as an entry whose pass was not found.
    // The result is still null when no material could be made, so callers test it.
    const VideoDecodePass pass = GetVideoDecodePass(entry);
    return pass.material != nullptr ? pass.material : Holder().material;
}

// The common end of all the blits. It returns false, with the destination untouched, when the
// entry has no pass or there is no shader pass context; extra textures set by the caller
// beforehand stay on the material.
bool RunBlit(int32_t entry, Texture* source, RenderTexture* destination, const Vector2f& scale, const Vector2f& offset)
{
    const VideoDecodePass pass = GetVideoDecodePass(entry);
    if (pass.material == nullptr || pass.pass < 0)
        return false;
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (context == nullptr)
    {
        MORIX_LOG_ERROR("Video decode blit: no shader pass context");
        return false;
    }
    // The composite draw writes these two properties on the same material, so they are set again
    // for each blit. Otherwise a conversion after a half-transparent draw would run with that
    // draw's alpha.
    pass.material->SetFloat(Names().alphaParam, 1.0f);
    pass.material->SetVector(Names().rightEyeOffset, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    if (destination != nullptr)
        destination->DiscardContents();
    // The blit is told to bind the destination, so the active target is saved first and put back
    // afterwards for the caller's further rendering.
    RenderTexture* previous = RenderTexture::GetActive();
    BlitWithMaterialPass(*context, source, destination, 0, *pass.material, pass.pass, kBlitBindDestination | kBlitSetMainTexture, -1, scale,
                         offset);
    RenderTexture::SetActive(previous);
    return true;
}
} // namespace

VideoDecodePass GetVideoDecodePass(int32_t entry)
{
    // Comes before the range check, so even a call with an invalid index builds the table.
    BuildTable();
    if (entry < 0 || entry >= kVideoDecodePassTableSize)
        return VideoDecodePass{};
    return s_State.table[entry];
}

// Entry 0 is empty both when the material is missing and when only its pass was not found, so a
// material that lacks that pass also answers false.
bool HasVideoDecodeMaterial() { return GetVideoDecodePass(0).material != nullptr; }

bool VideoDecodeBlit(int32_t entry, Texture* source, RenderTexture* destination, const Vector2f& scale, const Vector2f& offset)
{
    return RunBlit(entry, source, destination, scale, offset);
}

bool VideoDecodeBlit2(int32_t entry, Texture* source, Texture* second, RenderTexture* destination)
{
    return VideoDecodeBlit2Scaled(entry, source, second, destination, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

bool VideoDecodeBlit2Scaled(int32_t entry, Texture* source, Texture* second, RenderTexture* destination, const Vector2f& scale,
                            const Vector2f& offset)
{
    // TargetOf also builds the table, so the material exists by now if it can exist at all. The
    // texture must be set before RunBlit, which runs the pass at once.
    if (Material* material = TargetOf(entry))
        material->SetTexture(Names().secondTex, second);
    return RunBlit(entry, source, destination, scale, offset);
}

bool VideoDecodeBlitPlanes(int32_t entry, Texture* source, Texture* second, Texture* third, RenderTexture* destination)
{
    if (Material* material = TargetOf(entry))
    {
        if (entry >= 0 && entry <= 2)
            material->SetTexture(Names().thirdTex, third);
        material->SetTexture(Names().secondTex, second);
    }
    return RunBlit(entry, source, destination, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void VideoDecodeInitComposite()
{
    // The look-up happens here so that its cost and any error come at set-up rather than in the
    // first draw.
    FindCompositePass();
    if (s_State.resetRegistered)
        return;
    // A full list refuses (and says so); the next call tries again.
    s_State.resetRegistered = GetEngineCallbacks().graphicsDeviceEvent.Register(&VideoDecodeResetExtraPasses);
}

void VideoDecodeDrawComposite(Texture* texture, int32_t stereoLayout, float x0, float y0, float x1, float y1, float z, float s0, float t0,
                              float s1, float t1, float alpha)
{
    FindCompositePass();
    Material* material = s_State.composite.material;
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    // Without the composite pass there is nothing to draw with.
    if (material == nullptr || s_State.composite.pass < 0 || device == nullptr || context == nullptr)
        return;
    material->SetTexture(Names().mainTex, texture);
    material->SetFloat(Names().alphaParam, alpha);
    float offsetX = 0.0f, offsetY = 0.0f;
    if (stereoLayout == 1)
    {
        // s1 is halved first, so s1 - s0 is then the half width: with s from 0 to 1, the left eye
        // samples 0 to 0.5 and the right eye is shifted by 0.5.
        s1 = s0 + (s1 - s0) / 2.0f;
        offsetX = s1 - s0;
    }
    else if (stereoLayout == 2)
    {
        // The offset is taken before t0 moves, while t1 - t0 is still the full height. With t from
        // 0 to 1 it is -0.5 and t0 becomes 0.5, so one eye samples 0.5 to 1 and the other 0 to
        // 0.5. In the other order the offset would be only -0.25.
        offsetY = -(t1 - t0) / 2.0f;
        t0 = t0 + (t1 - t0) / 2.0f;
    }
    material->SetVector(Names().rightEyeOffset, Vector4f(offsetX, offsetY, 0.0f, 0.0f));
    // Applied after all the properties are set. A result of -1 means there is no pass to draw
    // with, and the quad is skipped; otherwise the value is handed to ImmediateBegin as the vertex
    // channels.
    const int32_t channels = material->SetPassOfSubShader(s_State.composite.pass, *context, 0, true);
    if (channels != -1)
    {
        // Each row is x, y, s, t, and the rows walk around the edge of the quad. Swapping two
        // neighbours would make the outline cross itself.
        const float corners[4][4] = {{x0, y0, s0, t0}, {x0, y1, s0, t1}, {x1, y1, s1, t1}, {x1, y0, s1, t0}};
        device->ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
        for (const auto& corner : corners)
        {
            device->ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
            device->ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
            device->ImmediateVertex(corner[0], corner[1], z);
        }
        device->ImmediateEnd();
    }
    // Runs whether or not the quad was drawn, so the material does not go on referring to the
    // caller's texture.
    material->SetTexture(Names().mainTex, nullptr);
}

// The event number is ignored: every device event has the same effect. Entries 0 to 6 and their
// material are kept if the table was already built.
void VideoDecodeResetExtraPasses(int32_t)
{
    BuildTable();
    s_State.table[7] = VideoDecodePass{};
    s_State.table[8] = VideoDecodePass{};
}

void VideoDecodeCleanup()
{
    if (s_State.holder != nullptr)
    {
        // The material is looked up by its ID because it may have been destroyed elsewhere since
        // it was made; deleting through the stored pointer would then touch a dead object.
        if (Material* material = PPtr<Material>::FromInstanceID(s_State.holder->materialID).Get())
            Object::Delete(material);
        MORIX_DELETE(s_State.holder, kMemVideo);
        s_State.holder = nullptr;
    }
    // These pointers refer to the material just deleted. The stale pass indices may stay, since
    // clearing the flag below makes the next access rewrite every entry.
    for (VideoDecodePass& entry : s_State.table)
        entry.material = nullptr;
    s_State.built = false;
    // The composite pass's material went with the rest: a later draw looks the pass up again.
    s_State.composite = VideoDecodePass{};
    s_State.compositeLooked = false;
    // Once unregistered, the callback returns only through another VideoDecodeInitComposite; a
    // draw alone does not register it.
    if (s_State.resetRegistered)
        GetEngineCallbacks().graphicsDeviceEvent.Unregister(&VideoDecodeResetExtraPasses);
    s_State.resetRegistered = false;
}
} // namespace morix
