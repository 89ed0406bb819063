// RenderTexture: construction, the descriptor and its setters, the memory estimate, loading
// and the stored form, the list of every render texture and the class registration. Creation
// and release are in RenderTextureCreation.cpp, activation in RenderTextureActivation.cpp.
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
namespace
{
// Signed running total that changes only through AddToMemoryStatistic, which adds whatever it is
// given, so bytes are taken off by passing a negative amount. It is a plain integer without a
// lock, so updates must stay on one thread.
int64_t s_RenderTextureMemoryStatistic = 0;

void SetActiveBackBufferHook() { RenderTexture::SetActive(nullptr, 0, -1, 0, kActivateNone); }
void ReleaseAllHook() { RenderTexture::ReleaseAll(); }
// The table has static storage, so its address stays valid for as long as it is installed and also
// tells CleanupRenderTextureClass whether the installed table is this one.
const RenderTextureHooks kRenderTextureHooks = {&SetActiveBackBufferHook, &ReleaseAllHook};

void InitializeRenderTextureClass() { SetRenderTextureHooks(&kRenderTextureHooks); }
void CleanupRenderTextureClass()
{
    // Another table may have been installed since class initialisation; clearing without this
    // comparison would remove hooks that do not belong here.
    if (GetRenderTextureHooks() == &kRenderTextureHooks)
        SetRenderTextureHooks(nullptr);
}
} // namespace


MORIX_IMPLEMENT_TYPE_RECORD(RenderTexture);

// Construction does not put the texture on the list; AwakeFromLoad does that. Until then CountAll,
// ReleaseAll and the other list walks do not see it.
RenderTexture::RenderTexture(MemoryLabel label)
    : Texture(label)
{
    // The node is embedded in the texture, so linking allocates nothing, and owner is the way back
    // from a node to its texture during a walk.
    m_ListNode.owner = this;
    m_TextureSettings.wrapU = kTexWrapClamp;
    m_TextureSettings.wrapV = kTexWrapClamp;
    m_TextureSettings.wrapW = kTexWrapClamp;
    // Without a backend device the secondary ID stays 0, which the destructor and
    // MainThreadCleanup both read as "no ID".
    if (GfxDevice* device = BackendGfxDevice())
        m_SecondaryTexID = device->CreateTextureID();
}

RenderTexture::~RenderTexture()
{
    // Torn down without its clean-up (in bulk, or never registered): nothing may stay linked,
    // and no surface may outlive its texture.
    Unlink();
    // Unlink comes first so that no list walk can reach a texture whose surfaces are going away.
    // After a normal MainThreadCleanup both steps find nothing left to do.
    if (IsCreated())
        ReleaseSurfaces();
    if (m_SecondaryTexID != 0)
    {
        // The ID goes back only if a device can still be found; with none left there is nothing to
        // return it to, and the member is zeroed either way.
        if (GfxDevice* device = CurrentOrMainGfxDevice())
            device->FreeTextureID(m_SecondaryTexID);
        m_SecondaryTexID = 0;
    }
}

// ---- The list of every render texture.

RenderTexture::ListNode& RenderTexture::ListHead()
{
    // The list is circular around this sentinel, which has no owner, so every walk must stop at
    // the head before it reads node->owner. Being local to the function, the head exists from its
    // first use, whatever the order of static initialisation.
    static ListNode head;
    // The empty list is a head that points at itself. With that set up once, linking and unlinking
    // need no null checks on neighbours.
    if (head.next == nullptr)
        head.previous = head.next = &head;
    return head;
}

void RenderTexture::LinkFirst()
{
    // AwakeFromLoad can run again on a texture that is already linked. Taking the node out first
    // moves it to the front instead of corrupting its old neighbours' links.
    Unlink();
    ListNode& head = ListHead();
    m_ListNode.previous = &head;
    m_ListNode.next = head.next;
    // This must run before head.next is overwritten, since it still needs the old first node. In
    // an empty list head.next is the head itself, so this line sets head.previous to the new node.
    head.next->previous = &m_ListNode;
    head.next = &m_ListNode;
}

void RenderTexture::Unlink()
{
    // A null next pointer means "not linked". That makes a second call harmless, as when
    // MainThreadCleanup unlinks and the destructor does so again.
    if (m_ListNode.next == nullptr)
        return;
    m_ListNode.previous->next = m_ListNode.next;
    m_ListNode.next->previous = m_ListNode.previous;
    // Clearing the pointers is what marks the node as unlinked for the check above; left in place,
    // a later Unlink would write into nodes that may be gone.
    m_ListNode.previous = m_ListNode.next = nullptr;
}

int32_t RenderTexture::CountAll()
{
    int32_t count = 0;
    ListNode& head = ListHead();
    for (ListNode* node = head.next; node != &head; node = node->next)
        ++count;
    return count;
}

int32_t RenderTexture::CountCreated()
{
    int32_t count = 0;
    ListNode& head = ListHead();
    for (ListNode* node = head.next; node != &head; node = node->next)
        count += node->owner->IsCreated() ? 1 : 0;
    return count;
}

int64_t RenderTexture::GetCreatedMemorySize()
{
    int64_t bytes = 0;
    ListNode& head = ListHead();
    // Sums the present estimate of each created texture at the time of the call, whereas
    // GetRenderTextureMemoryStatistic returns the total kept by AddToMemoryStatistic. The walk
    // costs time in proportion to all textures, created or not.
    for (ListNode* node = head.next; node != &head; node = node->next)
        if (node->owner->IsCreated())
            bytes += static_cast<int64_t>(node->owner->GetRuntimeMemorySize());
    return bytes;
}

int64_t RenderTexture::GetRenderTextureMemoryStatistic() { return s_RenderTextureMemoryStatistic; }
void RenderTexture::AddToMemoryStatistic(int64_t bytes) { s_RenderTextureMemoryStatistic += bytes; }

void RenderTexture::ReleaseAll()
{
    // The back buffer is bound before anything is released, so that the device is not left drawing
    // into a surface that is about to go. Without a current device that step is skipped and the
    // textures are still released.
    if (GfxDevice* device = CurrentGfxDevice())
    {
        RenderTargetsDesc setup;
        setup.colorCount = 1;
        setup.colors[0] = device->GetBackBufferColorSurface();
        setup.depth = device->GetBackBufferDepthSurface();
        if (setup.colors[0] != nullptr)
        {
            // The back buffer's own load and store actions are carried over, so this activation
            // does not impose different ones. Either surface may be null, hence the separate
            // checks.
            setup.colorLoadActions[0] = setup.colors[0]->loadAction;
            setup.colorStoreActions[0] = setup.colors[0]->storeAction;
        }
        if (setup.depth != nullptr)
        {
            setup.depthLoadAction = setup.depth->loadAction;
            setup.depthStoreAction = setup.depth->storeAction;
        }
        // ActivateRenderTargets takes one texture pointer per colour target; a single null entry
        // matches colorCount 1 and stands for the back buffer.
        RenderTexture* none = nullptr;
        ActivateRenderTargets(setup, &none, kActivateNone);
    }
    ListNode& head = ListHead();
    // The step to node->next happens after Release, so the walk relies on released textures
    // staying linked. Code that unlinks or destroys a texture during release would have to fetch
    // the next node beforehand.
    for (ListNode* node = head.next; node != &head; node = node->next)
        Release(node->owner);
}

// ---- Object hooks.

void RenderTexture::MainThreadCleanup()
{
    // Surfaces go first, while the texture is still fully registered; then the cameras are told,
    // and only then does it leave the list and the ID map.
    Release(this);
    if (const RenderTextureCameraHooks* cameras = GetRenderTextureCameraHooks();
        cameras != nullptr && cameras->OnRenderTextureDestroyed != nullptr)
        cameras->OnRenderTextureDestroyed(this);
    Unlink();
    // The map entry is removed while the secondary ID is still known. The ID itself is not freed
    // here but in the destructor, which also zeroes it.
    if (TextureObjectIdMap* map = GetTextureObjectIdMap(); map != nullptr && m_SecondaryTexID != 0)
        map->Erase(m_SecondaryTexID);
    Texture::MainThreadCleanup();
}

void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    // Transfer writes stored values straight into the descriptor without the setters' checks, so
    // they are brought into range here. A stored width of 0 becomes 1, which also keeps the texel
    // size division valid.
    m_Desc.width = m_Desc.width < 1 ? 1 : m_Desc.width;
    m_Desc.height = m_Desc.height < 1 ? 1 : m_Desc.height;
    m_Desc.volumeDepth = m_Desc.volumeDepth < 1 ? 1 : m_Desc.volumeDepth;
    // Limits the sample count to 1 through 32 without rounding: 0 becomes 1, 64 becomes 32, and 3
    // stays 3.
    m_Desc.antiAliasing = m_Desc.antiAliasing < 1 ? 1 : m_Desc.antiAliasing > 32 ? 32 : m_Desc.antiAliasing;
    if (IsDepthFormat())
        m_Desc.SetFlag(kRTFlagMipMap, false);
    // Cube faces are square, so the width decides. This follows the clamping above, so the copied
    // value is at least 1.
    if (m_Desc.dimension == kTexDimCube)
        m_Desc.height = m_Desc.width;
    if (IsDepthFormat())
    {
        m_TextureSettings.wrapU = kTexWrapClamp;
        m_TextureSettings.wrapV = kTexWrapClamp;
        m_TextureSettings.wrapW = kTexWrapClamp;
    }
    LinkFirst();
    // Runs last because it reads the corrected size and the mip flag, which may just have been
    // cleared for a depth format.
    UpdateTexelSizeAndMipCount();
}

size_t RenderTexture::GetRuntimeMemorySize() const
{
    // The descriptor's estimate is multiplied by the sample count in 64 bits, so an estimate of
    // 1,048,576 bytes with 4 samples gives 4,194,304. A negative result is reported as 0 rather
    // than wrapping to a huge size_t.
    const int64_t bytes = CalculateRenderTextureMemorySize(m_Desc) * int64_t(m_Desc.antiAliasing < 1 ? 1 : m_Desc.antiAliasing);
    return bytes < 0 ? 0 : static_cast<size_t>(bytes);
}

void RenderTexture::ApplySettings()
{
    // These adjustments change the stored settings themselves and are made even without a device;
    // only the calls that pass them on need one.
    if (IsDepthFormat() || m_DepthUsesSecondaryID || m_Desc.HasFlag(kRTFlagEyeTexture))
        m_TextureSettings.aniso = 0;
    m_TextureSettings.RestrictFilterForRenderTextureFormat(m_Desc.colorFormat);
    const bool nonPowerOfTwo = !IsPowerOfTwo(static_cast<uint32_t>(m_Desc.width)) || !IsPowerOfTwo(static_cast<uint32_t>(m_Desc.height));
    if (CurrentGfxDevice() == nullptr)
        return;
    // The texture's own colour space counts only when the project renders in linear space;
    // otherwise 0 is passed.
    const int32_t colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace, m_Desc.shadowSamplingMode, nonPowerOfTwo);
    // When depth is sampled through the secondary ID, that is a second device texture, and it
    // needs the same settings or the two would be filtered and wrapped differently.
    if (m_DepthUsesSecondaryID)
        m_TextureSettings.Apply(m_SecondaryTexID, GetDimension(), HasMipMap(), colorSpace, m_Desc.shadowSamplingMode, nonPowerOfTwo);
}

void RenderTexture::UnloadFromGfxDevice(bool force)
{
    (void)force;
    Release(this);
}

uint32_t RenderTexture::GetDepthTextureID() const
{
    if (m_DepthHandle == nullptr)
        return 0;
    return m_DepthHandle->textureID;
}

int32_t RenderTexture::GetSliceCount() const
{
    // volumeDepth counts only for volumes and arrays: a 2D texture with volumeDepth 8 still has 1
    // slice. A cube array returns volumeDepth as it stands, not multiplied by six.
    switch (m_Desc.dimension)
    {
    case kTexDim3D:
    case kTexDim2DArray:
    case kTexDimCubeArray: return m_Desc.volumeDepth;
    case kTexDimCube: return 6;
    default: return 1;
    }
}

// ---- Setters.

bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    // Shared guard of the setters: true means the error has been logged and the caller must return
    // without touching the descriptor.
    if (!IsCreated())
        return false;
    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s", message);
    return true;
}

void RenderTexture::UpdateTexelSizeAndMipCount()
{
    // The count falls back to 1 when the mip flag is off or a side is 0. In the zero case the
    // previous texel size is kept, since dividing would give infinity. A 256 by 128 texture gets
    // texel sizes 0.00390625 and 0.0078125.
    m_MipCount = 1;
    if (m_Desc.width != 0 && m_Desc.height != 0)
    {
        SetTexelSize(1.0f / float(m_Desc.width), 1.0f / float(m_Desc.height));
        if (m_Desc.HasFlag(kRTFlagMipMap))
            m_MipCount = CalculateMipCount(m_Desc.width, m_Desc.height, 1);
    }
}

void RenderTexture::SetWidth(int32_t width)
{
    // There is no test for an equal value first, so even setting the current width on a created
    // texture logs the error; SetHeight behaves the same way.
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    // Testing for equality before the created check lets callers write the current value back to a
    // created texture without an error.
    if (m_Desc.antiAliasing == samples)
        return;
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    if (samples < 1)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid antiAliasing value (must be at least 1)");
        return;
    }
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (m_Desc.volumeDepth == depth)
        return;
    if (RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetBindTextureMS(bool bind)
{
    if ((m_Desc.bindTextureMS != 0) == bind)
        return;
    if (RefuseWhenCreated("Setting bind as Texture2DMS of already created render texture is not supported!"))
        return;
    // Only switching the binding on is restricted to 2D; switching it off is accepted for every
    // dimension.
    if (bind && m_Desc.dimension != kTexDim2D)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid operation for this texture type");
        return;
    }
    m_Desc.bindTextureMS = bind ? 1 : 0;
}

// Does not check whether the texture is created, so callers must do that first, as SetColorFormat
// and SetRenderTextureDesc do. On an invalid format the previous one stays in place.
void RenderTexture::TakeColorFormat(int32_t format)
{
    // The default is resolved to a concrete format before the range check, so the descriptor
    // stores the resolved format and later comparisons with real formats work.
    if (format == kRTFormatDefault)
        format = ResolveRenderTextureFormat(format);
    if (format < 0 || format >= kRTFormatCount)
    {
        MORIX_LOG_ERROR("Invalid RenderTextureFormat!");
        return;
    }
    m_Desc.colorFormat = format;
    if (IsDepthFormat() || m_Desc.HasFlag(kRTFlagEyeTexture))
        m_TextureSettings.aniso = 0;
}

void RenderTexture::SetColorFormat(int32_t format)
{
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    TakeColorFormat(format);
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (m_Desc.depthFormat == format)
        return;
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    if (format < kDepthFormatNone || format > kDepthFormat24)
    {
        MORIX_LOG_ERROR("Invalid DepthBufferFormat!");
        return;
    }
    m_Desc.depthFormat = format;
}

void RenderTexture::SetDimension(TextureDimension dimension)
{
    if (m_Desc.dimension == dimension)
        return;
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
                               dimension);
        return;
    }
    m_Desc.dimension = dimension;
}

// A request the device cannot honour is dropped silently and the flag is cleared. The result
// depends on the dimension held in m_Desc at the time of the call, so the right one must be in
// place first.
void RenderTexture::TakeMipMap(bool mipMap)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    bool allowed = caps.hasMipMappedRenderTextures && !(m_Desc.dimension == kTexDim3D && caps.noMipsOn3DRenderTextures);
    m_Desc.SetFlag(kRTFlagMipMap, mipMap && allowed);
}

void RenderTexture::SetUseMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    TakeMipMap(mipMap);
    // The mip count follows from the flag just stored, so it has to be computed after TakeMipMap.
    UpdateTexelSizeAndMipCount();
}

namespace
{
// The flag setters of the table: equal values return at once, then created ones refuse.
struct FlagSetter
{
    uint32_t flag;
    const char* refusal;
};
constexpr FlagSetter kGenerateMipsSetter = {kRTFlagGenerateMips, "Setting mipmap generation of already created render texture is not supported!"};
constexpr FlagSetter kSRGBSetter = {kRTFlagSRGB, "Setting sRGB mode of already created render texture is not supported!"};
constexpr FlagSetter kRandomWriteSetter = {kRTFlagRandomWrite, "Setting random write mode of already created render texture is not supported!"};
constexpr FlagSetter kDynamicScaleSetter = {kRTFlagDynamicScale, "Setting dynamic scaling of already created render texture is not supported!"};
constexpr FlagSetter kEyeTextureSetter = {kRTFlagEyeTexture, "Setting eye texture of already created render texture is not supported!"};
} // namespace

// Expands to one complete setter for each flag. The second argument names a FlagSetter constant,
// so the tested bit, the changed bit and the message come from one place.
#define MORIX_RT_FLAG_SETTER(Name, Setter)                                                                                                 \
    void RenderTexture::Name(bool value)                                                                                                   \
    {                                                                                                                                      \
        if (m_Desc.HasFlag(Setter.flag) == value)                                                                                          \
            return;                                                                                                                        \
        if (RefuseWhenCreated(Setter.refusal))                                                                                             \
            return;                                                                                                                        \
        m_Desc.SetFlag(Setter.flag, value);                                                                                                \
    }
// None of these flags affects the texel size or mip count, so unlike SetUseMipMap the generated
// setters recompute nothing.
MORIX_RT_FLAG_SETTER(SetAutoGenerateMips, kGenerateMipsSetter)
MORIX_RT_FLAG_SETTER(SetSRGBReadWrite, kSRGBSetter)
MORIX_RT_FLAG_SETTER(SetRandomWrite, kRandomWriteSetter)
MORIX_RT_FLAG_SETTER(SetUseDynamicScale, kDynamicScaleSetter)
MORIX_RT_FLAG_SETTER(SetIsEyeTexture, kEyeTextureSetter)
#undef MORIX_RT_FLAG_SETTER

void RenderTexture::SetVRUsage(int32_t usage)
{
    if (m_Desc.vrUsage == usage)
        return;
    if (RefuseWhenCreated("Setting XR usage of already created render texture is not supported!"))
        return;
    m_Desc.vrUsage = usage;
}

void RenderTexture::SetMemorylessMode(RenderTextureMemoryless mode)
{
    if (m_Desc.memorylessMode == mode)
        return;
    if (RefuseWhenCreated("Setting memoryless of already created render texture is not supported!"))
        return;
    m_Desc.memorylessMode = mode;
}

void RenderTexture::SetAllocateWithVRDevice(bool color, bool depth)
{
    // The two halves are independent: an unchanged one is skipped silently, and on a created
    // texture where both differ, two errors are logged and neither changes.
    if (m_AllocateColorWithVRDevice != color &&
        !RefuseWhenCreated("Setting allocate color with VR device of already created render texture is not supported!"))
        m_AllocateColorWithVRDevice = color;
    if (m_AllocateDepthWithVRDevice != depth &&
        !RefuseWhenCreated("Setting allocate depth with VR device of already created render texture is not supported!"))
        m_AllocateDepthWithVRDevice = depth;
}

void RenderTexture::SetShadowSamplingMode(int32_t mode)
{
    // Only shadow map formats take a mode, so the colour format has to be set before it. There is
    // no refusal for created textures because the mode is a sampling setting, which ApplySettings
    // can pass to existing device textures.
    if (m_Desc.shadowSamplingMode == mode || m_Desc.colorFormat != kRTFormatShadowmap)
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    // One check covers the whole descriptor. After it each field is judged separately: an invalid
    // one logs an error and keeps its old value while the rest are still taken.
    if (RefuseWhenCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    m_Desc.width = desc.width;
    m_Desc.height = desc.height;
    UpdateTexelSizeAndMipCount();
    TakeColorFormat(desc.colorFormat);
    if (desc.depthFormat < kDepthFormatNone || desc.depthFormat > kDepthFormat24)
        MORIX_LOG_ERROR("Invalid DepthBufferFormat!");
    else
        m_Desc.depthFormat = desc.depthFormat;
    // The other flag bits as given; the mip bit under the device's rules (checked against the
    // new dimension, which the 3D rule needs).
    const uint32_t keptMip = m_Desc.flags & kRTFlagMipMap;
    // The old mip bit is carried over for now so that TakeMipMap alone decides it. If the texture
    // has no mips and the new flags hold mip and sRGB, this stores sRGB only, and the mip bit is
    // added below if the device allows it.
    m_Desc.flags = (desc.flags & ~kRTFlagMipMap) | keptMip;
    const int32_t previousDimension = m_Desc.dimension;
    m_Desc.dimension = desc.dimension;
    TakeMipMap(desc.HasFlag(kRTFlagMipMap));
    // The new dimension was only lent to TakeMipMap. It has not been range checked yet, so the old
    // one returns here and stays if the check further down rejects the new one.
    m_Desc.dimension = previousDimension;
    // The earlier call worked with the old mip flag; this one brings the mip count into line with
    // the final flag.
    UpdateTexelSizeAndMipCount();
    if (desc.antiAliasing < 1)
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid antiAliasing value (must be at least 1)");
    else
        m_Desc.antiAliasing = desc.antiAliasing;
    // Compares with the incoming dimension, because m_Desc still holds the old one at this point.
    if (desc.bindTextureMS != 0 && desc.dimension != kTexDim2D)
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid operation for this texture type");
    else
        m_Desc.bindTextureMS = desc.bindTextureMS != 0 ? 1 : 0;
    if (desc.dimension < kTexDim2D || desc.dimension > kTexDimCubeArray)
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
                               desc.dimension);
    else
        m_Desc.dimension = desc.dimension;
    m_Desc.volumeDepth = desc.volumeDepth;
    m_Desc.shadowSamplingMode = desc.shadowSamplingMode;
    m_Desc.vrUsage = desc.vrUsage;
    m_Desc.memorylessMode = desc.memorylessMode;
}

void RenderTexture::SetRenderTextureDescFromScript(const RenderTextureDesc& desc)
{
    SetRenderTextureDesc(desc);
    // Must follow the descriptor call, which replaces the flag bits and would otherwise overwrite
    // this mark.
    SetCreatedFromScript(true);
}

// ---- Derived queries.

bool RenderTexture::GetSRGBReadWrite() const
{
    // The stored flag is only a request; it takes effect in linear colour space alone, so in any
    // other space this returns false even with the flag set.
    if (!m_Desc.HasFlag(kRTFlagSRGB) || GetActiveColorSpace() != kColorSpaceLinear)
        return false;
    // A texture in the format that the HDR default resolves to reports no sRGB conversion,
    // whatever its flag says.
    return m_Desc.colorFormat != ResolveRenderTextureFormat(kRTFormatDefaultHDR);
}

bool RenderTexture::GetEffectiveUseMipMap(bool requested) const
{
    // Applies the same device rule as TakeMipMap to a requested value, but only answers and leaves
    // the descriptor as it is.
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    if (!caps.hasMipMappedRenderTextures || (m_Desc.dimension == kTexDim3D && caps.noMipsOn3DRenderTextures))
        return false;
    return requested;
}

namespace
{
// Rounding up keeps a positive size from becoming 0 under a positive factor: 1 at 0.5 gives 1, and
// 1001 at 0.5 gives 501.
int32_t ScaleUp(int32_t size, float factor) { return static_cast<int32_t>(std::ceil(double(size) * double(factor))); }
} // namespace

int32_t RenderTexture::GetScaledWidth() const
{
    const ScalableBufferManager* manager = GetScalableBufferManagerPtr();
    // Scaling needs the texture's flag, the device's support and a manager together; if one is
    // missing, the descriptor's width is returned unscaled.
    if (!m_Desc.HasFlag(kRTFlagDynamicScale) || !GraphicsCapabilitiesInstance().hasDynamicResolution || manager == nullptr)
        return m_Desc.width;
    return ScaleUp(m_Desc.width, manager->GetWidthScale());
}

int32_t RenderTexture::GetScaledHeight() const
{
    const ScalableBufferManager* manager = GetScalableBufferManagerPtr();
    if (!m_Desc.HasFlag(kRTFlagDynamicScale) || !GraphicsCapabilitiesInstance().hasDynamicResolution || manager == nullptr)
        return m_Desc.height;
    return ScaleUp(m_Desc.height, manager->GetHeightScale());
}

bool RenderTexture::NeedsVerticalFlip() const
{
    return m_Desc.HasFlag(kRTFlagVerticalFlipAllowed) && !GraphicsCapabilitiesInstance().usesOpenGLTextureCoords;
}

void RenderTexture::SetTexelHeightSign(bool upright)
{
    if (!GraphicsCapabilitiesInstance().usesOpenGLTextureCoords)
        return;
    // Taking the magnitude first makes repeated calls harmless. With height 256 the value is
    // 0.00390625 when upright and -0.00390625 otherwise. UpdateTexelSizeAndMipCount writes it anew
    // from the height and so drops the sign.
    const float magnitude = std::fabs(m_TexelSizeY);
    m_TexelSizeY = upright ? magnitude : -magnitude;
}

void RenderTexture::ClampRectToSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    // 64-bit sums: a coordinate of INT_MIN must not overflow its magnitude.
    int64_t w = width;
    int64_t h = height;
    if (x < 0)
    {
        // The part left of the edge is cut from the width before x moves to 0. With x = -10 and
        // width = 100 this gives 90, which a 64 wide texture then limits to 64.
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    w = w > m_Desc.width ? m_Desc.width : w;
    h = h > m_Desc.height ? m_Desc.height : h;
    // A rectangle wholly outside comes out with a negative size, not 0: x = -50 with width 20
    // gives -30, so callers must treat sizes below 1 as empty. The lower limit keeps the narrowing
    // cast in range.
    width = static_cast<int32_t>(w < INT32_MIN ? INT32_MIN : w);
    height = static_cast<int32_t>(h < INT32_MIN ? INT32_MIN : h);
}

// ---- Stored form.

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // Passes of the reference remapping kind skip this block, since the descriptor and settings
    // hold plain values; the base class part is still visited.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_Desc.width, "m_Width");
        transfer.Transfer(m_Desc.height, "m_Height");
        transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
        transfer.Transfer(m_Desc.depthFormat, "m_DepthFormat");
        transfer.Transfer(m_Desc.colorFormat, "m_ColorFormat");
        // The flags are bits of one integer but are stored as separate named bools, so they are
        // unpacked into locals that serve both writing and reading.
        bool mipMap = m_Desc.HasFlag(kRTFlagMipMap);
        bool generateMips = m_Desc.HasFlag(kRTFlagGenerateMips);
        bool sRGB = m_Desc.HasFlag(kRTFlagSRGB);
        bool dynamicScale = m_Desc.HasFlag(kRTFlagDynamicScale);
        bool bindMS = m_Desc.bindTextureMS != 0;
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(generateMips, "m_GenerateMips");
        transfer.Transfer(sRGB, "m_SRGB");
        transfer.Transfer(dynamicScale, "m_UseDynamicScale");
        transfer.Transfer(bindMS, "m_BindMS");
        // Pads after the run of five bools. The order of fields and this alignment are part of the
        // stored layout, so moving either would misread existing data.
        transfer.Align();
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_Desc.dimension, "m_Dimension");
        transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
        if constexpr (TransferFunction::IsReading())
        {
            // Only a reading pass copies the locals back. SetFlag changes one bit at a time, so
            // flags that are not stored keep their values; limits and the mip count are settled
            // later in AwakeFromLoad.
            m_Desc.SetFlag(kRTFlagMipMap, mipMap);
            m_Desc.SetFlag(kRTFlagGenerateMips, generateMips);
            m_Desc.SetFlag(kRTFlagSRGB, sRGB);
            m_Desc.SetFlag(kRTFlagDynamicScale, dynamicScale);
            m_Desc.bindTextureMS = bindMS ? 1 : 0;
        }
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(RenderTexture);

void RegisterClass_RenderTexture()
{
    RegisterClass<RenderTexture>({.className = "RenderTexture",
                                  .classID = 84,
                                  .base = &Texture::s_TypeRecord,
                                  .initializeClass = &InitializeRenderTextureClass,
                                  .cleanupClass = &CleanupRenderTextureClass});
}
MORIX_REGISTER_CORE_CLASS(RenderTexture);
} // namespace morix
