#include "Runtime/Rendering/GUI/GUITexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"

namespace morix
{
namespace
{
// The meta flag of a colour edited as such.
constexpr TransferMetaFlags kColorMetaFlag = static_cast<TransferMetaFlags>(0x200000);


int32_t MipShiftOf(const Texture* texture) { return texture != nullptr && texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0; }
} // namespace

uint32_t PackGUIColor(const ColorRGBA& color)
{
    // A NaN channel (a damaged file or a script's 0 / 0) packs as 0: std::clamp would hand it on
    // to a conversion to int that has no value for it.
    auto byte = [](float value) {
        const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
        return static_cast<uint32_t>(clamped * 255.0f + 0.5f);
    };
    return byte(color.r) | (byte(color.g) << 8) | (byte(color.b) << 16) | (byte(color.a) << 24);
}

GUITexture::GUITexture(MemoryLabel label) : GUIElement(label), m_CachedMipShift(Texture::GetMasterTextureLimit()) {}

GUITexture::~GUITexture()
{
    if (m_Properties != nullptr)
        m_Properties->Release();
    m_Properties = nullptr;
}

void GUITexture::Reset()
{
    GUIElement::Reset();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_Color = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GUIElement::AwakeFromLoad(awakeMode);
    BuildPropertyStore();
}

Texture* GUITexture::GetTexture() const { return PPtr<Texture>::FromInstanceID(m_Texture).Get(); }

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    if (texture != nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipShift = MipShiftOf(texture);
    }
    else
        m_CachedMipShift = Texture::GetMasterTextureLimit();
    BuildPropertyStore();
}

void GUITexture::SetColor(const ColorRGBA& color)
{
    m_Color = color;
    BuildPropertyStore();
}

void GUITexture::SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::BuildPropertyStore()
{
    EnsureGUIMaterials();
    Texture* texture = GetTexture();
    Shader* shader = GetGUITextureShader();
    if (texture == nullptr)
        return;
    // A new store each time: one handed to the device is never edited.
    if (m_Properties != nullptr)
        m_Properties->Release();
    m_Properties = shader != nullptr ? shader->CreatePropertyDefaults(GetMemoryLabel()) : ShaderPropertyStore::Create(GetMemoryLabel());
    if (m_Properties != nullptr)
        SetGUIMainTexture(*m_Properties, texture, m_CachedWidth, m_CachedHeight);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Vector3f position(0.0f, 0.0f, 0.0f);
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (GameObject* gameObject = GetGameObjectPtr())
        if (const Transform* transform = gameObject->QueryTransform())
        {
            position = transform->GetPosition();
            scale = transform->GetWorldScaleLossy();
        }
    const float width = cameraRect.width;
    const float height = cameraRect.height;
    const float left = (position.x - 0.5f * scale.x) * width + m_PixelInset.x;
    const float right = (position.x + 0.5f * scale.x) * width + (m_PixelInset.x + m_PixelInset.width);
    const float bottom = (position.y - 0.5f * scale.y) * height + m_PixelInset.y;
    const float top = (position.y + 0.5f * scale.y) * height + (m_PixelInset.y + m_PixelInset.height);
    return Rectf(left, bottom, right - left, top - bottom);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    const int32_t width = texture->GetDataWidth();
    const int32_t height = texture->GetDataHeight();
    const int32_t shift = MipShiftOf(texture);
    if (width != m_CachedWidth || height != m_CachedHeight || shift != m_CachedMipShift || m_Properties == nullptr)
    {
        m_CachedWidth = width;
        m_CachedHeight = height;
        m_CachedMipShift = shift;
        BuildPropertyStore();
    }
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    GfxDeviceMatrixBackup matrices;
    matrices.Save(*device);
    LoadPixelOrthoProjection(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), *device);
    DrawNineSlicedQuad(GetScreenRect(cameraRect), width, height, context);
    matrices.Restore();
}

void GUITexture::DrawNineSlicedQuad(const Rectf& rect, int32_t textureWidth, int32_t textureHeight, ShaderPassContext& context)
{
    GfxDevice* device = CurrentGfxDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    VertexLayout* layout = GetGUIVertexLayout();
    Shader* shader = GetGUITextureShader();
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (buffer == nullptr || layout == nullptr || runtime == nullptr || runtime->GetSubShaderCount() == 0 || m_Properties == nullptr)
        return;

    const uint32_t color = PackGUIColor(m_Color);
    const float x0 = RoundGUIPixel(rect.x);
    const float x3 = RoundGUIPixel(rect.x + rect.width);
    const float y0 = RoundGUIPixel(rect.y);
    const float y3 = RoundGUIPixel(rect.y + rect.height);
    const float xs[4] = {x0, x0 + static_cast<float>(m_LeftBorder), x3 - static_cast<float>(m_RightBorder), x3};
    const float ys[4] = {y0, y0 + static_cast<float>(m_BottomBorder), y3 - static_cast<float>(m_TopBorder), y3};
    const float tw = static_cast<float>(std::max(textureWidth, 1));
    const float th = static_cast<float>(std::max(textureHeight, 1));
    const float us[4] = {0.0f, static_cast<float>(m_LeftBorder) / tw, 1.0f - static_cast<float>(m_RightBorder) / tw, 1.0f};
    const float vs[4] = {0.0f, static_cast<float>(m_BottomBorder) / th, 1.0f - static_cast<float>(m_TopBorder) / th, 1.0f};

    DynamicGeometryChunkHandle chunk;
    if (!buffer->GetChunkMode2(sizeof(GUIVertex), 16, 54, kPrimitiveTriangles, chunk))
        return;
    auto* vertices = static_cast<GUIVertex*>(chunk.vertexData);
    auto* indices = static_cast<uint16_t*>(chunk.indexData);
    FillNineSliceQuad(xs, ys, us, vs, color, vertices, indices);
    buffer->ReleaseChunk(chunk, 16, 54);

    const SubShader& subShader = runtime->GetActiveSubShader();
    for (int32_t pass = 0; pass < subShader.GetPassCount(); ++pass)
    {
        const int32_t channels = subShader.GetPass(pass)->Apply(0, m_Properties, context, shader, pass, nullptr, nullptr, nullptr);
        if (channels == -1)
            continue;
        VertexDeclaration* declaration = layout->GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, kVertexLayoutFlagsNone);
        buffer->DrawChunk(chunk, static_cast<uint32_t>(channels), layout->GetPresentChannels(), declaration, nullptr, 0);
    }
}

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    GUIElement::Transfer(transfer);
    PPtr<Texture> texture = PPtr<Texture>::FromInstanceID(m_Texture);
    transfer.Transfer(texture, "m_Texture");
    m_Texture = texture.GetInstanceID();
    transfer.Transfer(m_Color, "m_Color", kColorMetaFlag);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

MORIX_IMPLEMENT_TYPE_RECORD(GUITexture);
MORIX_IMPLEMENT_OBJECT_TRANSFER(GUITexture);

namespace
{
void InitializeGUITextureClass() { InitializeGUITextureDrawing(); }
void CleanupGUITextureClass() { CleanupGUITextureDrawing(); }
} // namespace

void RegisterClass_GUITexture()
{
    RegisterClass<GUITexture>({.className = "GUITexture",
                               .classID = 131,
                               .base = &GUIElement::s_TypeRecord,
                               .initializeClass = &InitializeGUITextureClass,
                               .cleanupClass = &CleanupGUITextureClass});
}
MORIX_REGISTER_CORE_CLASS(GUITexture);
} // namespace morix
