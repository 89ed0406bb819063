#include "Runtime/GraphicsAssets/Textures/Texture.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Assets/ProceduralMaterialServices.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/QualitySettingsServices.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"

namespace morix
{
namespace
{
TextureObjectIdMap* s_TextureObjectIdMap = nullptr;

int32_t s_MasterTextureLimit = 0;
int32_t s_AnisoMode = 1;
constexpr int32_t kDefaultForcedMinimumAniso = 9;
constexpr int32_t kDefaultMaximumAniso = 16;
int32_t s_ForcedMinimumAniso = kDefaultForcedMinimumAniso;
int32_t s_MaximumAniso = kDefaultMaximumAniso;

void ForEachTexture(void (*visit)(Texture& texture))
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllOfType(&Texture::s_TypeRecord, objects, false);
    for (Object* object : objects)
        visit(*static_cast<Texture*>(object));
}

bool IsPlaceholderClassObject(const Object& object) { return object.GetTypeRecord()->isStripped != 0; }

// After textures were reloaded: the procedural textures follow, then the sprites, whose texture
// coordinates and buffers depend on the textures' sizes.
void ReloadDependentsOfTextures(bool unload, bool upload)
{
    const ProceduralMaterialServices* services = GetProceduralMaterialServices();
    if (services != nullptr && services->reloadAll != nullptr)
        services->reloadAll(unload, upload);
    SetAllSpriteRenderDataDirty();
}

void QualitySetAnisoMode(int32_t mode) { Texture::SetAnisotropicFilteringMode(mode, false); }

// The device's texture reload (after a lost context) uploads every texture again.
void ReloadAllTexturesForDevice() { Texture::ReloadAllTextures(true, true, false); }
const GfxTextureReloadHooks kTextureReloadHooks = {&ReloadAllTexturesForDevice};

const QualitySettingsServices kTextureQualityServices = {
    .SetMasterTextureLimit = &Texture::SetMasterTextureLimit,
    .GetMasterTextureLimit = &Texture::GetMasterTextureLimit,
    .SetAnisotropicFilteringMode = &QualitySetAnisoMode,
    .GetAnisotropicFilteringMode = &Texture::GetAnisotropicFilteringMode,
};

void InitializeTextureClass()
{
    if (s_TextureObjectIdMap == nullptr)
        s_TextureObjectIdMap = MORIX_NEW(TextureObjectIdMap, kMemTexture);
    SetQualitySettingsServices(&kTextureQualityServices);
    SetGfxTextureReloadHooks(&kTextureReloadHooks);
}

void CleanupTextureClass()
{
    if (GetGfxTextureReloadHooks() == &kTextureReloadHooks)
        SetGfxTextureReloadHooks(nullptr);
    if (GetQualitySettingsServices() == &kTextureQualityServices)
        SetQualitySettingsServices(nullptr);
    MORIX_DELETE(s_TextureObjectIdMap, kMemTexture);
    s_TextureObjectIdMap = nullptr;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Texture);

Texture* TextureObjectIdMap::Find(TextureID id) const
{
    const auto found = m_Textures.find(id);
    return found != m_Textures.end() ? found->second : nullptr;
}

TextureObjectIdMap* GetTextureObjectIdMap() { return s_TextureObjectIdMap; }

Texture::Texture(MemoryLabel label)
    : NamedObject(label)
{
    // Ids come from the device the render thread drives, never through a threaded client.
    if (GfxDevice* device = BackendGfxDevice())
        m_TexID = device->CreateTextureID();
}

// A texture deleted without its clean-up (never registered, or torn down in bulk) still leaves
// no map entry behind.
Texture::~Texture() { Texture::MainThreadCleanup(); }

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        int32_t fallbackFormat = m_ForcedFallbackFormat;
        transfer.Transfer(fallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_ForcedFallbackFormat = static_cast<TextureFormat>(fallbackFormat);
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(Texture);

void Texture::MainThreadCleanup()
{
    if (m_TexID == 0)
        return;
    if (s_TextureObjectIdMap != nullptr)
        s_TextureObjectIdMap->Erase(m_TexID);
    // The global shader properties forget the id here once they exist as a store of their own.
    if (GfxDevice* device = BackendGfxDevice())
        device->FreeTextureID(m_TexID);
    m_TexID = 0;
}

void Texture::CheckConsistency() { m_TextureSettings.Clamp(); }

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    if (m_TexID != 0 && std::strcmp(text, GetName()) != 0)
    {
        if (GfxDevice* device = CurrentGfxDevice())
            device->SetTextureName(m_TexID, text);
    }
    NamedObject::SetName(text);
}

int32_t Texture::GetActiveTextureColorSpace() const { return GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0; }

void Texture::ApplySettings()
{
    const int32_t width = GetGLWidth();
    const bool nonPowerOfTwo = !IsPowerOfTwo(static_cast<uint32_t>(width)) || !IsPowerOfTwo(static_cast<uint32_t>(GetGLHeight()));
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetShadowSamplingMode(), nonPowerOfTwo);
}

float Texture::GetTexelSizeX() const
{
    float x = 0.0f;
    float y = 0.0f;
    GetTexelSize(x, y);
    return x;
}

float Texture::GetTexelSizeY() const
{
    float x = 0.0f;
    float y = 0.0f;
    GetTexelSize(x, y);
    return y;
}

void Texture::SetFilterMode(TextureFilterMode mode)
{
    if (m_TextureSettings.filterMode == mode)
        return;
    m_TextureSettings.filterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (m_TextureSettings.aniso == level)
        return;
    m_TextureSettings.aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // A NaN on either side never compares equal, so it counts as a change.
    if (m_TextureSettings.mipBias == bias)
        return;
    m_TextureSettings.mipBias = bias;
    ApplySettings();
}

void Texture::SetWrapModeU(TextureWrapMode mode)
{
    if (m_TextureSettings.wrapU == mode)
        return;
    m_TextureSettings.wrapU = mode;
    ApplySettings();
}

void Texture::SetWrapModeV(TextureWrapMode mode)
{
    if (m_TextureSettings.wrapV == mode)
        return;
    m_TextureSettings.wrapV = mode;
    ApplySettings();
}

void Texture::SetWrapModeW(TextureWrapMode mode)
{
    if (m_TextureSettings.wrapW == mode)
        return;
    m_TextureSettings.wrapW = mode;
    ApplySettings();
}

void Texture::SetWrapMode(TextureWrapMode mode)
{
    TextureSettings& settings = m_TextureSettings;
    if (settings.wrapU == mode && settings.wrapV == mode && settings.wrapW == mode)
        return;
    settings.wrapU = settings.wrapV = settings.wrapW = mode;
    ApplySettings();
}

void Texture::SetUsageMode(int32_t mode)
{
    if (m_LightmapFormat == mode)
        return;
    m_LightmapFormat = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int32_t colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

intptr_t Texture::GetNativeTexturePtr() const
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device->GetNativeTexturePointer(m_TexID) : 0;
}

Texture* Texture::FindByTextureId(TextureID id) { return s_TextureObjectIdMap != nullptr ? s_TextureObjectIdMap->Find(id) : nullptr; }

int32_t Texture::GetMasterTextureLimit() { return s_MasterTextureLimit; }

void Texture::SetMasterTextureLimit(int32_t limit, bool reload)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reload)
        return;
    ForEachTexture([](Texture& texture) {
        if (IsPlaceholderClassObject(texture) || !texture.IsImageDataAvailable())
            return;
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    });
    ReloadDependentsOfTextures(true, true);
}

int32_t Texture::GetAnisotropicFilteringMode() { return s_AnisoMode; }

void Texture::SetAnisotropicFilteringMode(int32_t mode, bool force)
{
    if (mode == s_AnisoMode && !force)
        return;
    s_AnisoMode = mode;
    if (mode == 0)
        SetAnisoLimits(1, 1);
    else if (mode == 2)
        SetAnisoLimits(s_ForcedMinimumAniso, s_MaximumAniso);
    else
        SetAnisoLimits(1, s_MaximumAniso);
    ForEachTexture([](Texture& texture) { texture.ApplySettings(); });
}

void Texture::SetGlobalAnisotropicFilteringLimits(int32_t minimumLevel, int32_t maximumLevel)
{
    if (minimumLevel == -1)
        minimumLevel = kDefaultForcedMinimumAniso;
    if (maximumLevel == -1)
        maximumLevel = kDefaultMaximumAniso;
    if (minimumLevel == s_ForcedMinimumAniso && maximumLevel == s_MaximumAniso)
        return;
    s_ForcedMinimumAniso = minimumLevel;
    s_MaximumAniso = maximumLevel;
    SetAnisotropicFilteringMode(s_AnisoMode, true);
}

void Texture::GetGlobalAnisotropicFilteringLimits(int32_t& minimumLevel, int32_t& maximumLevel)
{
    minimumLevel = s_ForcedMinimumAniso;
    maximumLevel = s_MaximumAniso;
}

void Texture::ReloadAllTextures(bool unload, bool upload, bool forceUnload)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(&Texture::s_TypeRecord, ids, true);
    for (InstanceID id : ids)
    {
        // Resolved again: a texture may have gone, or come back from its file, meanwhile.
        Object* object = DereferenceInstanceID(id);
        if (object == nullptr || IsPlaceholderClassObject(*object) || !object->GetTypeRecord()->IsDerivedFrom(&Texture::s_TypeRecord))
            continue;
        Texture& texture = *static_cast<Texture*>(object);
        if (unload)
            texture.UnloadFromGfxDevice(forceUnload);
        if (upload)
            texture.UploadToGfxDevice();
    }
    ReloadDependentsOfTextures(unload, upload);
}

void Texture::QueueStreamedUpload(TextureUploadFlags uploadFlags, int32_t count)
{
    if (m_StreamData.path.empty())
        return;
    AsyncUploadManager* manager = AsyncUploadManagerInstance();
    if (manager == nullptr)
        return;
    AsyncUploadCommand* command = manager->AcquireCommand();
    if (command == nullptr)
        return;
    command->textureId = m_TexID;
    command->name = GetName();
    command->fallbackFormat = m_ForcedFallbackFormat;
    command->SetFlag(kAsyncUploadDownscaleFallback, m_DownscaleFallback);
    command->SetColorSpace(GetActiveTextureColorSpace());
    command->dataWidth = GetDataWidth();
    command->dataHeight = GetDataHeight();
    command->uploadFlags = uploadFlags;
    command->mipBias = m_TextureSettings.mipBias;
    command->SetSamplerField(kAsyncUploadMipCount, static_cast<uint32_t>(GetMipmapCount()));
    command->SetSamplerField(kAsyncUploadAniso, static_cast<uint32_t>(m_TextureSettings.aniso));
    command->SetSamplerField(kAsyncUploadDimension, static_cast<uint32_t>(GetDimension()));
    command->SetSamplerField(kAsyncUploadUsageMode, static_cast<uint32_t>(m_LightmapFormat));
    command->SetSamplerField(kAsyncUploadFilterMode, static_cast<uint32_t>(m_TextureSettings.filterMode));
    command->SetSamplerField(kAsyncUploadWrapU, static_cast<uint32_t>(m_TextureSettings.wrapU));
    command->SetSamplerField(kAsyncUploadWrapV, static_cast<uint32_t>(m_TextureSettings.wrapV));
    command->SetSamplerField(kAsyncUploadWrapW, static_cast<uint32_t>(m_TextureSettings.wrapW));
    command->owner = this;
    command->imageCount = 1;
    command->count = count;
    FillAsyncUploadCommand(*command, count);
    m_UploadHandle = manager->QueueCommand(command);
}

bool Texture::UploadStreamedTexels()
{
    if (m_StreamData.path.empty())
        return false;
    if (s_TextureObjectIdMap != nullptr)
        s_TextureObjectIdMap->Insert(m_TexID, this);
    if (m_UploadHandle.IsEmpty())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "No texture data available. Please mark the texture readable or don't instantiate it.");
        return true;
    }
    if (AsyncUploadManager::IsCommandDone(m_UploadHandle))
        return true;
    // Runs the upload until this texture's command is done (a threaded device runs it on the
    // render thread, before anything drawn with the texture).
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return true;
    const QualitySetting* quality = GetQualitySettingsPtr() != nullptr ? GetCurrentQualityLevel() : nullptr;
    const int32_t bufferSize = quality != nullptr ? quality->asyncUploadBufferSize : QualitySetting().asyncUploadBufferSize;
    device->SyncAsyncResourceUpload(m_TexID, m_UploadHandle, bufferSize);
    return true;
}

bool Texture::IsLoadableFromFile() const
{
    if (!IsPersistent())
        return false;
    ObjectStore* store = GetObjectStorePtr();
    return store != nullptr && store->IsObjectAvailable(GetInstanceID());
}

bool Texture::ReloadFromFile(const TextureImageData* imageData, bool readable)
{
    if (imageData != nullptr || readable)
        return false;
    const TextureSettings saved = m_TextureSettings;
    if (IsPersistent())
    {
        if (ObjectStore* store = GetObjectStorePtr())
            store->ReloadObjectFromDisk(this);
    }
    m_TextureSettings = saved;
    ApplySettings();
    return true;
}

void Texture::DecrementUsageCount()
{
    // An unbalanced decrement (the count already 0) deletes nothing: the texture goes once,
    // on the step from 1 to 0.
    if (m_UsageCount <= 0 || m_DeletedByUsageCount)
        return;
    if (--m_UsageCount == 0)
    {
        m_DeletedByUsageCount = true;
        Object::Delete(this);
    }
}

void RegisterClass_Texture()
{
    RegisterClass<Texture>({.className = "Texture",
                            .classID = 27,
                            .base = &NamedObject::s_TypeRecord,
                            .flags = kClassAbstract,
                            .initializeClass = &InitializeTextureClass,
                            .cleanupClass = &CleanupTextureClass});
}
MORIX_REGISTER_CORE_CLASS(Texture);
} // namespace morix
