#pragma once
// CustomRenderTexture (class 86): a render texture whose contents one pass of a material draws
// rather than a camera. It is first filled (initialised) from a colour, a texture or an
// initialisation material, then updated by drawing the update material over its update zones
// (rectangles or boxes in texture space), with an optional second buffer so that the shader
// can read the previous contents. CustomRenderTextureManager drives every registered texture
// once per frame; the setters here only re-file the texture in the manager's lists.
//
//     texture->SetMaterial(material->GetInstanceID());
//     texture->SetUpdateZones(zones, 2);           // or none: the whole texture
//     texture->SetUpdateMode(CustomRenderTexture::UpdateMode::EveryFrame);
//
// The zones are kept in m_CurrentUpdateZoneSpace; the derived arrays (one entry per zone copy,
// wrapped copies included) and the batches are rebuilt from them at the next frame start when
// a zone-changing setter marked them dirty.
//
// Stored form, after the RenderTexture part: "m_Material", "m_InitSource", "m_InitMaterial",
// "m_InitColor", "m_InitTexture", "m_UpdateMode", "m_InitializationMode", "m_UpdateZoneSpace",
// "m_CurrentUpdateZoneSpace", "m_UpdateZones" (each "UpdateZoneInfo" aligned), "m_UpdatePeriod"
// (align), "m_ShaderPass", "m_CubemapFaceMask", "m_DoubleBuffered" (align),
// "m_WrapUpdateZones" (align).
//
// Threads: main thread only.

#include <cstdint>
#include <set>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

namespace morix
{
class Material;

// One update zone; the script type "CustomRenderTextureUpdateZone" has the same 36 bytes.
struct UpdateZoneInfo
{
    static constexpr const char* kTypeName = "UpdateZoneInfo";
    // Two vectors, a float, an int and a bool, before the alignment.
    static constexpr size_t kMinimumStoredBytes = 33;

    Vector3f updateZoneCenter{0.5f, 0.5f, 0.5f};
    Vector3f updateZoneSize{1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;
    // -1: the texture's shader pass.
    int32_t passIndex = -1;
    // The second buffer is copied back before this zone is drawn.
    bool needSwap = false;
    uint8_t padding[3] = {0, 0, 0};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(UpdateZoneInfo) == 36, "the script-side zone is copied byte for byte");

// A run of consecutive zone copies drawn with one call.
struct ZoneBatch
{
    int32_t passIndex = -1;
    uint32_t zoneCount = 0;
    bool needsSwap = false;
};

// Instance IDs of custom render textures, in ascending order.
using CustomRenderTextureIDSet = std::set<InstanceID, std::less<InstanceID>, LabelledAllocator<InstanceID, kMemTexture>>;

class CustomRenderTexture : public RenderTexture
{
public:
    static constexpr int32_t kClassID = 86;
    // Copies of zones in one draw call: the length of the shader's zone arrays.
    static constexpr uint32_t kMaxZonesPerBatch = 16;

    enum class UpdateMode : int32_t
    {
        Once = 0,
        EveryFrame = 1,
        OnRequest = 2,
    };
    enum class InitSource : int32_t
    {
        ColorAndTexture = 0,
        FromMaterial = 1,
    };
    enum class UpdateZoneSpace : int32_t
    {
        Normalized = 0,
        Pixels = 1,
    };

    explicit CustomRenderTexture(MemoryLabel label);
    ~CustomRenderTexture() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    // ---- Properties. Each setter does nothing when the value is the stored one.
    InstanceID GetMaterial() const { return m_Material; }
    uint32_t GetShaderPass() const { return m_ShaderPass; }
    InitSource GetInitSource() const { return m_InitSource; }
    InstanceID GetInitMaterial() const { return m_InitMaterial; }
    const ColorRGBA& GetInitColor() const { return m_InitColor; }
    InstanceID GetInitTexture() const { return m_InitTexture; }
    UpdateMode GetUpdateMode() const { return m_UpdateMode; }
    UpdateMode GetInitializationMode() const { return m_InitializationMode; }
    uint32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    UpdateZoneSpace GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    UpdateZoneSpace GetCurrentUpdateZoneSpace() const { return m_CurrentUpdateZoneSpace; }
    bool GetDoubleBuffered() const { return m_DoubleBuffered; }
    bool GetWrapUpdateZones() const { return m_WrapUpdateZones; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    float GetUpdateTimer() const { return m_UpdateTimer; }
    const dynamic_array<UpdateZoneInfo>& GetUpdateZones() const { return m_UpdateZones; }

    void SetMaterial(InstanceID material);
    void SetShaderPass(uint32_t pass);
    void SetInitSource(InitSource source);
    void SetInitTexture(InstanceID texture);
    void SetInitMaterial(InstanceID material);
    void SetInitColor(const ColorRGBA& color);
    void SetUpdateMode(UpdateMode mode);
    void SetInitializationMode(UpdateMode mode);
    void SetCubemapFaceMask(uint32_t mask);
    void SetUpdateZoneSpace(UpdateZoneSpace space);
    void SetDoubleBuffered(bool doubleBuffered);
    void SetWrapUpdateZones(bool wrap);
    void SetUpdatePeriod(float seconds);
    void SetUpdateZones(const UpdateZoneInfo* zones, size_t count);
    void ClearUpdateZones();
    // Requests for the next frame.
    void Initialize();
    void Update(int32_t count);

    // ---- The per-frame work (the manager calls these).
    void PrepareForFrame(float deltaTime);
    void RebuildZoneArrays();
    void UpdateSecondBuffer();
    RenderTexture* GetDrawTarget();
    RenderTexture* GetSecondBuffer() const { return m_SecondBuffer; }
    void CopyFromSecondBuffer();
    bool UsesInitMaterial() const;
    void RefreshMaterialState();
    void ClearDependents();
    // Empties m_Dependencies, taking this texture out of the dependents of each listed one.
    void ForgetDependencies();
    // Resets the update timer (an update ran).
    void RestartUpdateTimer() { m_UpdateTimer = 0.0f; }
    // The half-open range of 3D slices an update draws, limited to the volume; empty when a
    // zone's depth is not a finite number.
    void GetSliceRange(int32_t& begin, int32_t& end) const;

    // The derived arrays (valid after RebuildZoneArrays).
    const dynamic_array<ZoneBatch>& GetZoneBatches() const { return m_ZoneBatches; }
    const dynamic_array<Vector4f>& GetZoneCenters() const { return m_ZoneCenters; }
    const dynamic_array<Vector4f>& GetZoneSizesAndRotations() const { return m_ZoneSizesAndRotations; }
    const dynamic_array<int32_t>& GetZonePrimitiveIds() const { return m_ZonePrimitiveIds; }
    bool AreZonesDirty() const { return m_ZonesDirty; }

    const CustomRenderTextureIDSet& GetDependencies() const { return m_Dependencies; }
    const CustomRenderTextureIDSet& GetDependents() const { return m_Dependents; }
    uint32_t GetMaterialHash() const { return m_MaterialHash; }

    // The existing custom render texture of an ID (its exact class), without loading anything:
    // the bookkeeping runs during clean-up too, under the object registry's lock.
    static CustomRenderTexture* FindExisting(InstanceID instanceID);

    // A zone's pass outside the update material is reported once per texture and pass.
    bool ReportInvalidZonePass(int32_t pass);
    // A volume deeper than any texture can be is reported once per texture.
    bool ReportTooDeep();

private:
    void ConvertZonesToSpace();
    void AddZoneCopy(const Vector3f& center, const Vector3f& size, float rotation, int32_t primitiveIndex, int32_t pass, bool needSwap);
    void AddWrappedCopies(const UpdateZoneInfo& zone, int32_t primitiveIndex);
    void CreateSecondBuffer();
    void DropSecondBuffer();
    bool SecondBufferMatches() const;
    void AddDependency(InstanceID texture);
    void AddMaterialDependencies(InstanceID material);
    void Reschedule();

    InstanceID m_Material = 0;
    uint32_t m_ShaderPass = 0;
    uint32_t m_MaterialHash = 0;
    InitSource m_InitSource = InitSource::ColorAndTexture;
    InstanceID m_InitMaterial = 0;
    uint32_t m_InitMaterialHash = 0;
    UpdateMode m_InitializationMode = UpdateMode::OnRequest;
    ColorRGBA m_InitColor{1.0f, 1.0f, 1.0f, 1.0f};
    InstanceID m_InitTexture = 0;
    UpdateMode m_UpdateMode = UpdateMode::Once;
    float m_UpdatePeriod = 0.0f;
    float m_UpdateTimer = 0.0f;
    UpdateZoneSpace m_UpdateZoneSpace = UpdateZoneSpace::Normalized;
    UpdateZoneSpace m_CurrentUpdateZoneSpace = UpdateZoneSpace::Normalized;
    dynamic_array<ZoneBatch> m_ZoneBatches;
    dynamic_array<UpdateZoneInfo> m_UpdateZones;
    dynamic_array<Vector4f> m_ZoneCenters;
    dynamic_array<Vector4f> m_ZoneSizesAndRotations;
    dynamic_array<int32_t> m_ZonePrimitiveIds;
    bool m_ZonesDirty = true;
    uint32_t m_CubemapFaceMask = 0xFFFFFFFFu;
    bool m_DoubleBuffered = false;
    RenderTexture* m_SecondBuffer = nullptr;
    bool m_WrapUpdateZones = false;
    CustomRenderTextureIDSet m_Dependencies;
    CustomRenderTextureIDSet m_Dependents;
    // Passes already reported as outside the update material.
    std::set<int32_t, std::less<int32_t>, LabelledAllocator<int32_t, kMemTexture>> m_ReportedZonePasses;
    bool m_ReportedTooDeep = false;
};

// Class 86 of the Core module. Main thread, before type indices are assigned.
void RegisterClass_CustomRenderTexture();
} // namespace morix
