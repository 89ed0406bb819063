#include "Runtime/Director/TexturePlayable.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const TexturePlayableServices*> s_TexturePlayableServices;
InstanceID s_CompositingMaterial = 0;
} // namespace

TexturePlayable::TexturePlayable() : Playable(PlayableType::Texture) {}

TexturePlayable::~TexturePlayable() { ReleaseOutputTexture(); }

Object* TexturePlayable::GetTexture() const { return m_OutputTexture != 0 ? DereferenceInstanceID(m_OutputTexture) : nullptr; }

Object* TexturePlayable::GetOutputTexture(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const TexturePlayableServices* services = s_TexturePlayableServices.Get();
    if (services == nullptr || services->takeTemporaryTexture == nullptr || services->getTextureSize == nullptr)
        return nullptr;
    if (Object* current = GetTexture())
    {
        int32_t currentWidth = 0, currentHeight = 0;
        if (services->getTextureSize(current, &currentWidth, &currentHeight) && currentWidth == width && currentHeight == height)
            return current;
    }
    ReleaseOutputTexture();
    m_OutputTexture = services->takeTemporaryTexture(width, height);
    return GetTexture();
}

void TexturePlayable::ReleaseOutputTexture()
{
    if (m_OutputTexture == 0)
        return;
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
    if (s_CompositingMaterial != 0)
        return;
    const TexturePlayableServices* services = s_TexturePlayableServices.Get();
    s_CompositingMaterial = services != nullptr && services->findCompositingMaterial != nullptr ? services->findCompositingMaterial() : 0;
    if (s_CompositingMaterial == 0)
        MORIX_LOG_ERROR("TextureMixerPlayable::Initialize : Could not find material Hidden/Compositing");
}

InstanceID TextureMixerPlayable::GetCompositingMaterialID() { return s_CompositingMaterial; }
void TextureMixerPlayable::ResetCompositingMaterial() { s_CompositingMaterial = 0; }
} // namespace morix
