/*
 * Gives texture playables an output image of the size they ask for, and blends up to two inputs of
 * a mixer into such an image. Graphics work goes through the table of function pointers set by
 * SetTexturePlayableServices, and the entries needed are tested for null before they are called. A
 * mixer's ProcessFrame selects inputs, gets an output, makes it the active render target and lets
 * Blend draw with one compositing material that all mixers share. It reads the inputs' current
 * textures, so they must have been processed earlier in the frame to contribute new images.
 */
#include "Runtime/Director/TexturePlayable.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/FrameData.h"

namespace morix
{
namespace
{
// Constant-initialized, so code that runs during static initialization already finds a formed
// slot.
constinit UpCallSlot<const TexturePlayableServices*> s_TexturePlayableServices;
// An ID is held instead of a pointer and is resolved on each use, so a material that no longer
// resolves is noticed and can be made again.
InstanceID s_CompositingMaterial = 0;

constexpr const char* kCompositingShaderName = "Hidden/Compositing";

// Tests just the entries ProcessFrame calls unconditionally. The projection pair and the entries
// Blend uses are tested where they are needed.
bool CanDraw(const TexturePlayableServices* services)
{
    return services != nullptr && services->getTextureSize != nullptr && services->getActiveRenderTarget != nullptr &&
           services->setActiveRenderTarget != nullptr && services->clearActiveRenderTarget != nullptr;
}

Object* CompositingMaterial() { return s_CompositingMaterial != 0 ? DereferenceInstanceID(s_CompositingMaterial) : nullptr; }

// The names the blend fills, interned once.
struct BlendPropertyNames
{
    int32_t mainTexture = FastPropertyName("_MainTex").GetId();
    int32_t secondTexture = FastPropertyName("_SecondTex").GetId();
    int32_t alpha = FastPropertyName("_AlphaParam").GetId();
    int32_t secondAlpha = FastPropertyName("_SecondAlphaParam").GetId();
};
// The function-local static is built on the first call, so no property name is interned during
// static initialization.
const BlendPropertyNames& BlendNames()
{
    static const BlendPropertyNames names;
    return names;
}
} // namespace

TexturePlayable::TexturePlayable() : Playable(PlayableType::Texture) {}

TexturePlayable::~TexturePlayable() { ReleaseOutputTexture(); }

bool TexturePlayable::IsOfClass(PlayableManagedClass managedClass) const
{
    return managedClass == PlayableManagedClass::Playable || Playable::IsOfClass(managedClass);
}

// The release zeroes the ID, so the destructor's own release afterwards finds nothing to give
// back.
void TexturePlayable::OnDestroy()
{
    Playable::OnDestroy();
    ReleaseOutputTexture();
}

Object* TexturePlayable::GetTexture() const { return m_OutputTexture != 0 ? DereferenceInstanceID(m_OutputTexture) : nullptr; }

Object* TexturePlayable::GetOutputTexture(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const TexturePlayableServices* services = s_TexturePlayableServices.Get();
    if (services == nullptr || services->takeTemporaryTexture == nullptr || services->getTextureSize == nullptr)
        return nullptr;
    // A current texture whose size cannot be read counts as a mismatch. With 256x256 held and
    // 512x256 asked for, the old one goes back and a new one is taken.
    if (Object* current = GetTexture())
    {
        int32_t currentWidth = 0, currentHeight = 0;
        if (services->getTextureSize(current, &currentWidth, &currentHeight) && currentWidth == width && currentHeight == height)
            return current;
    }
    // Also reached when the ID is set but no longer resolves; that ID is given back too before it
    // is overwritten.
    ReleaseOutputTexture();
    m_OutputTexture = services->takeTemporaryTexture(width, height);
    return GetTexture();
}

void TexturePlayable::ReleaseOutputTexture()
{
    if (m_OutputTexture == 0)
        return;
    // The ID is forgotten even when no service is there to take it, so a repeated call does
    // nothing.
    const TexturePlayableServices* services = s_TexturePlayableServices.Get();
    if (services != nullptr && services->releaseTemporaryTexture != nullptr)
        services->releaseTemporaryTexture(m_OutputTexture);
    m_OutputTexture = 0;
}

void SetTexturePlayableServices(const TexturePlayableServices* services) { s_TexturePlayableServices.Set(services); }
const TexturePlayableServices* GetTexturePlayableServices() { return s_TexturePlayableServices.Get(); }

TextureMixerPlayable::TextureMixerPlayable() { Initialize(); }

void TextureMixerPlayable::Initialize()
{
    if (CompositingMaterial() != nullptr)
        return;
    // An ID that is set but resolves to nothing is cleared first, so a failure below leaves 0.
    s_CompositingMaterial = 0;
    const TexturePlayableServices* services = s_TexturePlayableServices.Get();
    const InstanceID shader =
        services != nullptr && services->lookUpShaderByName != nullptr ? services->lookUpShaderByName(kCompositingShaderName) : 0;
    // A nonzero shader proves that services is not null, so it is not tested again here.
    const InstanceID made = shader != 0 && services->createMaterialOfShader != nullptr ? services->createMaterialOfShader(shader) : 0;
    Object* material = made != 0 ? DereferenceInstanceID(made) : nullptr;
    if (material == nullptr)
    {
        MORIX_LOG_ERROR("TextureMixerPlayable::Initialize : Could not find material Hidden/Compositing");
        return;
    }
    // A material that cannot draw is not kept: mixers then only clear, and the next one looks
    // again.
    Object* materialShader = services->getMaterialShader != nullptr ? services->getMaterialShader(material) : nullptr;
    if (materialShader == nullptr)
    {
        MORIX_LOG_ERROR("TextureMixerPlayable::Initialize : Material %s contains no shader Hidden/Compositing", material->GetName());
        // The ID has not been stored yet, so this is the last place that can delete the rejected
        // material.
        Object::Delete(material);
        return;
    }
    if (services->hasCompiledShader == nullptr || !services->hasCompiledShader(materialShader))
    {
        MORIX_LOG_ERROR("TextureMixerPlayable::Initialize : Shader %s in material Hidden/Compositing contains no internal shader.",
                        materialShader->GetName());
        Object::Delete(material);
        return;
    }
    // Stored only after both shader checks. The material may be a replacement for one that
    // vanished without ReleaseCompositingMaterial running, so the callback may already be on the
    // list; hence the unique registration.
    s_CompositingMaterial = made;
    GetEngineCallbacks().cleanupBeforeObjects.RegisterUnique(&ReleaseCompositingMaterial);
}

// Answers 0 for a stored ID that no longer resolves, not the stale number.
InstanceID TextureMixerPlayable::GetCompositingMaterialID() { return CompositingMaterial() != nullptr ? s_CompositingMaterial : 0; }

// Clearing the ID lets a mixer constructed later make the material, and register this callback,
// again.
void TextureMixerPlayable::ReleaseCompositingMaterial()
{
    if (Object* material = CompositingMaterial())
        Object::Delete(material);
    s_CompositingMaterial = 0;
    GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ReleaseCompositingMaterial);
}

void TextureMixerPlayable::ProcessFrame(int32_t, const FrameData&, void*)
{
    const TexturePlayableServices* services = s_TexturePlayableServices.Get();
    if (!CanDraw(services))
        return;
    struct Selected
    {
        float weight;
        Object* texture;
    };
    Selected selected[2] = {};
    int32_t selectedCount = 0;
    int32_t width = 0, height = 0;
    // The scan ends at the second match. With weights 0, 0.5, 0.3 and 0.2 on four playing inputs,
    // ports 1 and 2 are blended and port 3 is ignored.
    for (int32_t port = 0; port < GetInputCount() && selectedCount < 2; ++port)
    {
        const Playable* input = GetInput(port).source;
        // The type test is what makes the static_cast below valid.
        if (!IsPlayablePeer(input) || input->GetType() != PlayableType::Texture)
            continue;
        Object* texture = static_cast<const TexturePlayable*>(input)->GetTexture();
        const float weight = GetInputWeight(port);
        int32_t textureWidth = 0, textureHeight = 0;
        if (weight > 0.0f && input->GetPlayState() == static_cast<int32_t>(PlayState::Playing) && texture != nullptr &&
            services->getTextureSize(texture, &textureWidth, &textureHeight))
        {
            selected[selectedCount++] = Selected{weight, texture};
            // Width and height grow separately: inputs of 256x512 and 512x128 give an output of
            // 512x512.
            width = std::max(width, textureWidth);
            height = std::max(height, textureHeight);
        }
    }
    // With nothing selected both sizes are 0, and GetOutputTexture returns null before it touches
    // the texture already held.
    Object* output = GetOutputTexture(width, height);
    if (output == nullptr)
        return;
    // Remembered so that the caller's target can be put back at the end; no return may be added
    // between here and that call.
    Object* previous = services->getActiveRenderTarget();
    services->setActiveRenderTarget(output, 0, -1, 0);
    const float opaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The clear happens even if no projection can be set up, so the output is then plain black,
    // not old pixels.
    services->clearActiveRenderTarget(opaqueBlack, 1.0f, 0);
    if (width != 0 && height != 0 && services->beginUnitOrthoProjection != nullptr && services->endUnitOrthoProjection != nullptr)
    {
        services->beginUnitOrthoProjection(-1.0f, 100.0f);
        // With one input the second texture is null and its weight is passed as 1.
        Blend(selected[0].texture, selectedCount > 1 ? selected[1].texture : nullptr, output, selected[0].weight,
              selectedCount > 1 ? selected[1].weight : 1.0f);
        services->endUnitOrthoProjection();
    }
    services->setActiveRenderTarget(previous, 0, -1, 0);
}

void TextureMixerPlayable::Blend(Object* first, Object* second, Object* destination, float alpha, float secondAlpha)
{
    const TexturePlayableServices* services = s_TexturePlayableServices.Get();
    Object* material = CompositingMaterial();
    if (material == nullptr || first == nullptr || services == nullptr || services->setMaterialTexture == nullptr ||
        services->setMaterialFloat == nullptr || services->blitWithMaterialPass == nullptr)
        return;
    const BlendPropertyNames& names = BlendNames();
    services->setMaterialTexture(material, names.mainTexture, first);
    // A null second texture clears the property, so a single-input blend does not sample what an
    // earlier blend had set.
    services->setMaterialTexture(material, names.secondTexture, second);
    services->setMaterialFloat(material, names.alpha, alpha);
    services->setMaterialFloat(material, names.secondAlpha, secondAlpha);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    services->blitWithMaterialPass(first, destination, material, m_BlendPass, scale, offset);
    // The material is shared and outlives this call, so it must not go on referring to textures
    // that may return to the pool.
    services->setMaterialTexture(material, names.mainTexture, nullptr);
    services->setMaterialTexture(material, names.secondTexture, nullptr);
}
} // namespace morix
