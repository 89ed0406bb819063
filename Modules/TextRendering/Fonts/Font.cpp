/*
 * Creates, resets and registers fonts and connects them to the font engine. CreateDynamicFont
 * makes a font, a texture and a material, links them by instance ID and lets the FontRecord load
 * the font data; GetTexture later resolves those IDs again on each call. The class callbacks start
 * and stop the font engine and install the source through which face caches reach the cache of
 * another font.
 */
#include "Modules/TextRendering/Fonts/Font.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/TextRendering/FontEngine/FontEngine.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Font);

// The record receives a reference to this font, which is still under construction here, and the
// destructor deletes it, so it never outlives the font.
Font::Font(MemoryLabel label) : NamedObject(label) { m_Record = MORIX_NEW(FontRecord, label, *this, label); }

Font::~Font() { MORIX_DELETE(m_Record, GetMemoryLabel()); }

void Font::Reset()
{
    NamedObject::Reset();
    m_LineSpacing = 0.1f;
    m_Record->m_Tracking = 1.0f;
    m_Record->m_AsciiStartOffset = 0;
    m_Record->m_ConvertCase = kFontConvertCaseNone;
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    m_Record->AwakeFromLoad(mode);
}

InstanceID Font::GetTexture() const
{
    if (m_Texture != 0 && PPtr<Texture>::FromInstanceID(m_Texture).Get() != nullptr)
        return m_Texture;
    if (m_DefaultMaterial == 0)
        return 0;
    Material* material = PPtr<Material>::FromInstanceID(m_DefaultMaterial).Get();
    if (material == nullptr)
        return 0;
    static const FastPropertyName kMainTex("_MainTex");
    Texture* texture = material->GetTexture(kMainTex);
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

namespace
{
template<class T>
T* NewRuntimeObject()
{
    Object* made = ProduceObjectOfClass<T>(kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return nullptr;
    return static_cast<T*>(Object::AssignNewInstanceID(made));
}
} // namespace

Font* CreateDynamicFont(const dynamic_array<String>& names, int32_t size)
{
    Font* font = NewRuntimeObject<Font>();
    Texture2D* texture = NewRuntimeObject<Texture2D>();
    Material* material = NewRuntimeObject<Material>();
    // Either all three objects exist or none is kept: when one could not be made, the others are
    // deleted again.
    if (font == nullptr || texture == nullptr || material == nullptr)
    {
        Object::Delete(font);
        Object::Delete(texture);
        Object::Delete(material);
        return nullptr;
    }
    // The font is not dynamic yet: its awake only refreshes the text meshes.
    font->ResetAndAwake();
    texture->ResetAndAwake();
    material->ResetAndAwake();

    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    font->m_Texture = texture->GetInstanceID();
    font->m_DefaultMaterial = material->GetInstanceID();
    // The limit works from above only: 600 becomes 500, while a smaller size is stored as given.
    font->m_FontSize = std::min(size, kMaxFontSize);

    FontRecord& record = font->GetRecord();
    // This has to follow ResetAndAwake, because Font::Reset puts the case conversion back to
    // kFontConvertCaseNone. The size, the texture ID and then the names are in place before the
    // record loads its font data.
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.SetFontNames(names);
    record.LoadFontData();
    record.ResetTexture();

    Shader* shader = nullptr;
    if (BuiltinResourceTable* table = GetBuiltinResourceTable())
        shader = static_cast<Shader*>(table->GetResource(Shader::GetStaticTypeRecord(), String("Font.shader")));
    // Without a built-in resource table the shader is still null here, and the font is returned
    // all the same.
    material->SetShader(shader);
    static const FastPropertyName kMainTex("_MainTex");
    // With this link GetTexture finds the same texture through the material if m_Texture stops
    // resolving.
    material->SetTexture(kMainTex, texture);
    return font;
}

namespace
{
const FontFaceCache* FaceCacheOfFont(InstanceID id)
{
    // The font is looked up by ID on every call, so one that no longer resolves gives null.
    const Font* font = PPtr<Font>::FromInstanceID(id).Get();
    return font != nullptr ? font->GetRecord().m_FaceCache : nullptr;
}

constexpr FontFaceCacheSource kFaceCacheSource{.cacheOfFont = &FaceCacheOfFont};

// The fonts hand the face caches their fallback fonts' caches along with the font engine.
void InitializeFontClass()
{
    // The source is in place before the engine starts, and cleanup goes the other way round,
    // removing it only after shutdown.
    SetFontFaceCacheSource(&kFaceCacheSource);
    FontEngine::Initialize();
}

void CleanupFontClass()
{
    FontEngine::Shutdown();
    // A different source installed in the meantime is left alone.
    if (GetFontFaceCacheSource() == &kFaceCacheSource)
        SetFontFaceCacheSource(nullptr);
}
} // namespace

void RegisterClass_Font()
{
    RegisterClass<Font>({.className = "Font",
                         .module = "TextRendering",
                         .classID = Font::kClassID,
                         .base = &NamedObject::s_TypeRecord,
                         .flags = kClassSealed,
                         .initializeClass = &InitializeFontClass,
                         .cleanupClass = &CleanupFontClass});
}
} // namespace morix

MORIX_REGISTER_MODULE_CLASS(TextRendering, Font);
