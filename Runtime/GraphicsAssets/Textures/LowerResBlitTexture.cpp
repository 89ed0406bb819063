#include "Runtime/GraphicsAssets/Textures/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(LowerResBlitTexture);

template<class TransferFunction>
void LowerResBlitTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(LowerResBlitTexture);

void LowerResBlitTexture::MainThreadCleanup()
{
    // The native binding goes first: the id is about to be handed back.
    if (m_TexID != 0)
    {
        if (GfxDevice* device = BackendGfxDevice())
            device->UnregisterNativeTexture(m_TexID);
    }
    Texture::MainThreadCleanup();
}

void LowerResBlitTexture::ApplySettings()
{
    // The blit samples one level of a back buffer of any size: no mips, clamped.
    m_TextureSettings.Apply(m_TexID, kTexDim2D, false, GetActiveTextureColorSpace(), GetShadowSamplingMode(), true);
}

void RegisterClass_LowerResBlitTexture()
{
    RegisterClass<LowerResBlitTexture>({.className = "LowerResBlitTexture", .classID = 1480428607, .base = &Texture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(LowerResBlitTexture);
} // namespace morix
