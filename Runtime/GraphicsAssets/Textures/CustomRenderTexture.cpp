// CustomRenderTexture: the class, its setters, life-cycle hooks and stored form. The per-frame
// work is CustomRenderTextureUpdate.cpp.
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(CustomRenderTexture);

template<class TransferFunction>
void UpdateZoneInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(updateZoneCenter, "updateZoneCenter");
    transfer.Transfer(updateZoneSize, "updateZoneSize");
    transfer.Transfer(rotation, "rotation");
    transfer.Transfer(passIndex, "passIndex");
    transfer.Transfer(needSwap, "needSwap");
    // The zone ends in a one-byte bool, so the next zone of the array needs this alignment to
    // start at the right place.
    transfer.Align();
}

CustomRenderTexture::CustomRenderTexture(MemoryLabel label)
    : RenderTexture(label), m_ZoneBatches(kMemTexture), m_UpdateZones(kMemTexture), m_ZoneCenters(kMemTexture),
      m_ZoneSizesAndRotations(kMemTexture), m_ZonePrimitiveIds(kMemTexture)
{
}

CustomRenderTexture::~CustomRenderTexture()
{
    // Clean-up normally ran already; a texture never awoken is in no list either way.
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->Unregister(*this);
}

void CustomRenderTexture::Reschedule()
{
    // Without a manager there is no list to re-file in and the call does nothing; the setters have
    // already stored their value by then.
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->Reschedule(*this);
}

// ---- Setters.

void CustomRenderTexture::SetMaterial(InstanceID material)
{
    if (material == m_Material)
        return;
    m_Material = material;
    Reschedule();
}

void CustomRenderTexture::SetShaderPass(uint32_t pass)
{
    if (pass == m_ShaderPass)
        return;
    const Material* material = PPtr<Material>::FromInstanceID(m_Material).Get();
    // Passes count from 0, so with 3 passes 2 is kept and 3 becomes 0. When the material does not
    // resolve there is nothing to compare with and the pass is stored as given. A refused pass is
    // not remembered, so asking for it again while another pass is stored warns again.
    if (material != nullptr && static_cast<uint32_t>(material->GetPassCount()) <= pass)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                 "Trying to set a non existing pass %d on material %s for Custom Render Texture %s. Setting pass to 0 instead.",
                                 static_cast<int32_t>(pass), material->GetName(), GetName());
        pass = 0;
    }
    m_ShaderPass = pass;
}

void CustomRenderTexture::SetInitSource(InitSource source)
{
    if (source == m_InitSource)
        return;
    m_InitSource = source;
    // Here the remembered material hash is dropped and the texture is not re-filed; SetInitColor
    // does the reverse. SetInitTexture follows this setter.
    m_MaterialHash = 0;
}

void CustomRenderTexture::SetInitTexture(InstanceID texture)
{
    if (texture == m_InitTexture)
        return;
    m_InitTexture = texture;
    m_MaterialHash = 0;
}

void CustomRenderTexture::SetInitMaterial(InstanceID material)
{
    if (material == m_InitMaterial)
        return;
    m_InitMaterial = material;
    // Only a material that resolves to an object resets the other inputs. Clearing the material,
    // or giving an ID that resolves to nothing, leaves the texture and the colour as they were.
    // The init source is not switched either; that takes a call to SetInitSource.
    if (material != 0 && DereferenceInstanceID(material) != nullptr)
    {
        // A material replaces the texture and the tint of the colour initialisation.
        if (m_InitTexture != 0)
        {
            m_InitTexture = 0;
            m_MaterialHash = 0;
        }
        const ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
        if (!(m_InitColor == white))
        {
            m_InitColor = white;
            Reschedule();
        }
    }
    Reschedule();
}

void CustomRenderTexture::SetInitColor(const ColorRGBA& color)
{
    if (color == m_InitColor)
        return;
    m_InitColor = color;
    Reschedule();
}

void CustomRenderTexture::SetUpdateMode(UpdateMode mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    Reschedule();
}

void CustomRenderTexture::SetInitializationMode(UpdateMode mode)
{
    if (mode == m_InitializationMode)
        return;
    m_InitializationMode = mode;
    Reschedule();
}

void CustomRenderTexture::SetCubemapFaceMask(uint32_t mask)
{
    if (mask == m_CubemapFaceMask)
        return;
    m_CubemapFaceMask = mask;
    Reschedule();
}

void CustomRenderTexture::SetUpdateZoneSpace(UpdateZoneSpace space)
{
    if (space == m_UpdateZoneSpace)
        return;
    // The target space is assigned first because ConvertZonesToSpace reads it to choose the
    // direction. The early return above is needed as well: the conversion assumes zones in the
    // other space, and a second run to pixels at width 256 would take a centre of 0.5 to 128 and
    // then to 32768. Both space fields are set together so that CheckConsistency finds no
    // difference and does not convert again.
    m_UpdateZoneSpace = space;
    m_CurrentUpdateZoneSpace = space;
    ConvertZonesToSpace();
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetDoubleBuffered(bool doubleBuffered) { m_DoubleBuffered = doubleBuffered; }

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    if (wrap == m_WrapUpdateZones)
        return;
    m_WrapUpdateZones = wrap;
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetUpdatePeriod(float seconds)
{
    // NaN fails the comparison and stores 0.
    m_UpdatePeriod = seconds > 0.0f ? seconds : 0.0f;
}

namespace
{
// Compares field by field, so the padding bytes do not count. A NaN rotation is not equal to
// itself, so a zone holding one is treated as changed on each call.
bool SameZone(const UpdateZoneInfo& a, const UpdateZoneInfo& b)
{
    return a.updateZoneCenter == b.updateZoneCenter && a.updateZoneSize == b.updateZoneSize && a.rotation == b.rotation &&
           a.passIndex == b.passIndex && a.needSwap == b.needSwap;
}
} // namespace

void CustomRenderTexture::SetUpdateZones(const UpdateZoneInfo* zones, size_t count)
{
    // A null list means no zones, whatever count came with it.
    if (zones == nullptr)
        count = 0;
    // The counts are compared first, which keeps the loop from indexing past the stored zones. Two
    // empty lists count as the same.
    bool same = count == m_UpdateZones.size();
    for (size_t i = 0; same && i < count; ++i)
        same = SameZone(zones[i], m_UpdateZones[i]);
    if (same)
        return;
    m_ZonesDirty = true;
    // The values are stored as given, without conversion, so the caller supplies them in the
    // current zone space: a centre of 0.5 is the middle of the texture when normalized, but half a
    // pixel from the edge in pixels.
    m_UpdateZones.resize(count);
    for (size_t i = 0; i < m_UpdateZones.size(); ++i)
    {
        UpdateZoneInfo& zone = m_UpdateZones[i];
        zone.updateZoneCenter = zones[i].updateZoneCenter;
        zone.updateZoneSize = zones[i].updateZoneSize;
        zone.rotation = zones[i].rotation;
        zone.passIndex = zones[i].passIndex;
        zone.needSwap = zones[i].needSwap;
    }
}

void CustomRenderTexture::ClearUpdateZones()
{
    // Clearing alone may keep the capacity, so the memory is given back by a separate step. Unlike
    // SetUpdateZones, this marks the zones dirty even when there were none.
    m_UpdateZones.clear();
    m_UpdateZones.shrink_to_fit();
    m_ZonesDirty = true;
}

void CustomRenderTexture::Initialize()
{
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->RequestInitialization(*this);
}

void CustomRenderTexture::Update(int32_t count)
{
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->RequestUpdate(*this, count);
}

// Rescales the zones in place into m_UpdateZoneSpace at the texture's present size, and must run
// once per change of space. At 512 × 256, a normalized centre of (0.5, 0.5) and size of (0.25, 1)
// become (256, 128) and (128, 256) in pixels, and dividing brings them back. The rotation is not a
// length, so it stays. Neither the space fields nor the dirty flag are touched here; that is left
// to the callers.
void CustomRenderTexture::ConvertZonesToSpace()
{
    const float width = static_cast<float>(GetWidth());
    const float height = static_cast<float>(GetHeight());
    const float depth = static_cast<float>(GetVolumeDepth());
    const bool toPixels = m_UpdateZoneSpace == UpdateZoneSpace::Pixels;
    for (UpdateZoneInfo& zone : m_UpdateZones)
    {
        if (toPixels)
        {
            zone.updateZoneCenter = Vector3f(zone.updateZoneCenter.x * width, zone.updateZoneCenter.y * height, zone.updateZoneCenter.z * depth);
            zone.updateZoneSize = Vector3f(zone.updateZoneSize.x * width, zone.updateZoneSize.y * height, zone.updateZoneSize.z * depth);
        }
        else
        {
            zone.updateZoneCenter = Vector3f(zone.updateZoneCenter.x / width, zone.updateZoneCenter.y / height, zone.updateZoneCenter.z / depth);
            zone.updateZoneSize = Vector3f(zone.updateZoneSize.x / width, zone.updateZoneSize.y / height, zone.updateZoneSize.z / depth);
        }
    }
}

// ---- Life cycle.

void CustomRenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Never a depth surface: the passes draw colour only.
    SetDepthFormat(kDepthFormatNone);
    RenderTexture::AwakeFromLoad(mode);
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Insert(GetTextureID(), this);
    // Registration comes last, so the manager is handed a texture whose base has already awoken.
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->Register(*this);
}

void CustomRenderTexture::CheckConsistency()
{
    // The base's sampler check is left out on purpose: the settings stay as stored.
    Reschedule();
    // Repeats SetUpdatePeriod's limit for values that arrived without the setter: -1 and NaN both
    // become 0.
    m_UpdatePeriod = m_UpdatePeriod > 0.0f ? m_UpdatePeriod : 0.0f;
    m_ZonesDirty = true;
    // The two fields differ when the wanted space was changed without SetUpdateZoneSpace, for
    // example by a read. The zones are then still in m_CurrentUpdateZoneSpace. Recording the new
    // space after the conversion makes a second run of this check leave them alone.
    if (m_UpdateZoneSpace != m_CurrentUpdateZoneSpace)
    {
        ConvertZonesToSpace();
        m_CurrentUpdateZoneSpace = m_UpdateZoneSpace;
    }
}

void CustomRenderTexture::MainThreadCleanup()
{
    // Unregistering comes before the base clean-up, so the manager lets go of the texture while
    // its surfaces are still there.
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->Unregister(*this);
    RenderTexture::MainThreadCleanup();
    // The second buffer is a hidden object of its own: its surfaces go, the object stays.
    if (m_SecondBuffer != nullptr)
    {
        if (m_SecondBuffer->IsCreated())
            RenderTexture::Release(m_SecondBuffer);
        // The pointer is dropped whether or not there were surfaces to release, so nothing here
        // reaches the old buffer again.
        m_SecondBuffer = nullptr;
    }
}

// ---- Stored form.

namespace
{
// The members are bare instance IDs, so a typed reference is built around each one for the
// transfer. The ID is taken back in every kind of transfer, not only when reading, because
// remapping changes it too; when writing, the same value returns.
template<class Reference, class TransferFunction>
void TransferReference(TransferFunction& transfer, InstanceID& instanceID, const char* name)
{
    Reference reference = Reference::FromInstanceID(instanceID);
    transfer.Transfer(reference, name);
    instanceID = reference.GetInstanceID();
}

// Enums are stored as 32-bit integers. The member is assigned only when reading; other kinds work
// on the local copy alone.
template<class Enum, class TransferFunction>
void TransferEnum(TransferFunction& transfer, Enum& value, const char* name)
{
    int32_t stored = static_cast<int32_t>(value);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::IsReading())
        value = static_cast<Enum>(stored);
}
} // namespace

template<class TransferFunction>
void CustomRenderTexture::Transfer(TransferFunction& transfer)
{
    RenderTexture::Transfer(transfer);
    // Remapping visits just the references, after those of the base. A new reference member
    // therefore has to be added to both branches, or its ID would go stale when objects are
    // remapped.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        TransferReference<PPtr<Material>>(transfer, m_Material, "m_Material");
        TransferReference<PPtr<Material>>(transfer, m_InitMaterial, "m_InitMaterial");
        TransferReference<PPtr<Texture>>(transfer, m_InitTexture, "m_InitTexture");
    }
    else
    {
        // The order of these calls is the stored layout, so moving, adding or removing one changes
        // how existing data is read.
        TransferReference<PPtr<Material>>(transfer, m_Material, "m_Material");
        TransferEnum(transfer, m_InitSource, "m_InitSource");
        TransferReference<PPtr<Material>>(transfer, m_InitMaterial, "m_InitMaterial");
        transfer.Transfer(m_InitColor, "m_InitColor");
        TransferReference<PPtr<Texture>>(transfer, m_InitTexture, "m_InitTexture");
        TransferEnum(transfer, m_UpdateMode, "m_UpdateMode");
        TransferEnum(transfer, m_InitializationMode, "m_InitializationMode");
        TransferEnum(transfer, m_UpdateZoneSpace, "m_UpdateZoneSpace");
        // The space the zones are really in is stored beside the wanted one; CheckConsistency
        // compares the two to decide whether to convert.
        TransferEnum(transfer, m_CurrentUpdateZoneSpace, "m_CurrentUpdateZoneSpace");
        transfer.Transfer(m_UpdateZones, "m_UpdateZones");
        transfer.Transfer(m_UpdatePeriod, "m_UpdatePeriod");
        transfer.Align();
        transfer.Transfer(m_ShaderPass, "m_ShaderPass");
        transfer.Transfer(m_CubemapFaceMask, "m_CubemapFaceMask");
        transfer.Transfer(m_DoubleBuffered, "m_DoubleBuffered");
        // Each bool is aligned on its own, so the two flags do not share one aligned slot.
        transfer.Align();
        transfer.Transfer(m_WrapUpdateZones, "m_WrapUpdateZones");
        transfer.Align();
        // The batches and the per-copy arrays are not stored, so a read has to ask for them to be
        // rebuilt from the zones.
        if constexpr (TransferFunction::IsReading())
            m_ZonesDirty = true;
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(CustomRenderTexture);

void RegisterClass_CustomRenderTexture()
{
    RegisterClass<CustomRenderTexture>({.className = "CustomRenderTexture", .classID = CustomRenderTexture::kClassID,
                                        .base = &RenderTexture::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(CustomRenderTexture);
} // namespace morix
