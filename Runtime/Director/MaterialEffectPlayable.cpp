/*
 * Draws a frame by binding the images of the texture inputs to a material and blitting the first
 * of them into this playable's own output texture. ProcessFrame does its work through the function
 * record of the graphics side and gives up early when anything is missing. The output is requested
 * only after the inputs have been walked, because its size comes from them.
 */
#include "Runtime/Director/MaterialEffectPlayable.h"

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/FrameData.h"

namespace morix
{
void MaterialEffectPlayable::SetMaterial(const Object* material) { m_Material = material != nullptr ? material->GetInstanceID() : 0; }

Object* MaterialEffectPlayable::GetMaterial() const { return m_Material != 0 ? DereferenceInstanceID(m_Material) : nullptr; }

void MaterialEffectPlayable::ProcessFrame(int32_t, const FrameData&, void*)
{
    const TexturePlayableServices* services = GetTexturePlayableServices();
    // Everything used below is checked up front, so the frame cannot stop halfway with the render
    // target switched.
    if (services == nullptr || services->buildMaterialProperties == nullptr || services->getMaterialTextureName == nullptr ||
        services->setMaterialTexture == nullptr || services->getTextureSize == nullptr || services->getActiveRenderTarget == nullptr ||
        services->setActiveRenderTarget == nullptr || services->clearActiveRenderTarget == nullptr ||
        services->blitWithMaterialPass == nullptr)
        return;
    Object* material = GetMaterial();
    if (material == nullptr || !services->buildMaterialProperties(material))
        return;
    const int32_t inputCount = GetInputCount();
    if (inputCount == 0)
        return;

    // The material's texture properties and the texture inputs pair up in order; an input
    // without an image still takes its property.
    int32_t entry = 0;
    int32_t width = 0, height = 0;
    Object* source = nullptr;
    for (int32_t port = 0; port < inputCount; ++port)
    {
        const int32_t entryName = services->getMaterialTextureName(material, entry);
        // More inputs than texture properties is fine: the surplus inputs are not looked at.
        if (entryName == -1)
            break;
        const Playable* input = GetInput(port).source;
        // Skipped without advancing entry, so an input of another type uses up no property: for
        // texture, other, texture the two images take properties 0 and 1.
        if (!IsPlayablePeer(input) || input->GetType() != PlayableType::Texture)
            continue;
        Object* texture = static_cast<const TexturePlayable*>(input)->GetCurrentOutput();
        int32_t textureWidth = 0, textureHeight = 0;
        if (texture != nullptr && services->getTextureSize(texture, &textureWidth, &textureHeight))
        {
            // The name goes through its text and is interned again every frame.
            FastPropertyName name;
            name.SetName(FastPropertyName::FromId(entryName).GetName());
            services->setMaterialTexture(material, name.GetId(), texture);
            // Width and height grow independently: images of 256x128 and 64x512 ask for an output
            // of 256x512.
            width = textureWidth > width ? textureWidth : width;
            height = textureHeight > height ? textureHeight : height;
            if (source == nullptr)
                source = texture;
        }
        ++entry;
    }
    // Leaving before GetOutputTexture keeps the earlier output untouched when no input had an
    // image.
    if (width == 0 || height == 0 || source == nullptr)
        return;
    Object* output = GetOutputTexture(width, height);
    if (output == nullptr)
        return;

    // The target active on entry is remembered here and put back after the blit, so later drawing
    // does not land in this output.
    Object* previous = services->getActiveRenderTarget();
    services->setActiveRenderTarget(output, 0, -1, 0);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    services->clearActiveRenderTarget(black, 1.0f, 0);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    services->blitWithMaterialPass(source, output, material, m_Pass, scale, offset);
    services->setActiveRenderTarget(previous, 0, -1, 0);
}
} // namespace morix
