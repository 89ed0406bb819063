#pragma once
// Material (class 21): binds a Shader to saved property values, keywords, a render queue and a
// few flags, and applies passes of that shader for drawing.
//
// A material keeps two copies of its state. The saved state (the shader reference, the keyword
// text, m_SavedProperties and the settings) is what is serialized. The runtime state is a
// reference-counted SharedMaterialData holding the property store the programs read; it is
// built lazily from the shader's defaults overlaid with the saved values, and shared with the
// render nodes of a frame (AcquireSharedData). Every change first makes the material the only
// holder of its record (UnshareData), so a record already handed out never changes.
//
// Setters write the saved map only where it already holds the name, and always the runtime
// store; values that reach the store only last until the next BuildProperties.
//
// Threads: main thread, except that holders of an acquired record may release it anywhere.
// A transfer runs on the thread that drives it (the loading thread for loaded materials).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/Assets/UnusedAssetCollector.h"
#include "Runtime/GraphicsAssets/Materials/MorixPropertySheet.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"

namespace morix
{
class RenderTexture;
class Shader;
class ShaderPass;
class ShaderPassContext;
class Texture;

class Material : public NamedObject
{
public:
    static constexpr int32_t kClassID = 21;
    static constexpr int32_t kVersion = 6;

    explicit Material(MemoryLabel label);
    ~Material() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    size_t GetRuntimeMemorySize() const override;

    // The class callbacks: registers the making of DefaultInternalMaterial with the end of the
    // engine's graphics initialisation and installs the shader's material hooks; the clean-up
    // removes both and forgets the three default materials.
    static void InitializeClass();
    static void CleanupClass();

    // ---- Creation.

    // A run-time material: allocated under the label, given an instance ID, reset and awoken.
    static Material* NewMaterialObject(AwakeFromLoadMode awakeMode, MemoryLabel label);
    static Material* CreateWithShader(Shader* shader, HideFlags hideFlags);
    static Material* CreateWithMaterial(Material* source, HideFlags hideFlags);
    // The copy a renderer makes for its owner (see the source for the rules); the owner's own
    // copy when the material already is one.
    static Material* GetInstantiatedMaterial(Material* material, Object* owner, bool silent);
    // The render pipeline's default material when it gives one, else the standard default
    // (GetStandardDefaultMaterial). A member: the scene layer's GetDefaultMaterial forwarder
    // (GameObjectCreationServices.h) holds the free name.
    static Material* GetDefaultMaterial();

    // ---- Shader binding and runtime data.

    InstanceID GetShaderID() const { return m_Shader.GetInstanceID(); }
    Shader* GetShader() const;
    Shader* GetShaderOrError() const;
    void SetShader(Shader* shader);
    bool IsShaderMissingOrUnsupported() const;

    void UnshareData();
    void BuildProperties();
    void UpdateStateKeys();
    // The record with one more reference, built first when needed; the caller releases it.
    SharedMaterialData* AcquireSharedData();
    // The same without building: null unless the record is built and its keys current.
    SharedMaterialData* TryAcquireSharedData();
    // The record as it stands, no reference taken (null before the first awake or reset).
    SharedMaterialData* GetSharedData() const { return m_SharedData; }
    void ClearProperties();
    static void ResetShaderInAllMaterials(Shader* shader);
    static void InvalidateMaterialsUsingShader(Shader* shader) { ResetShaderInAllMaterials(shader); }
    static void ClearPropertiesOfAllMaterials();
    // Every material of the shader with a record gets a private one with its state keys dirty.
    static void UnshareMaterialsUsingShader(Shader* shader);
    void CopySettingsFrom(const Material& source);
    // The source's built properties, when both are built for the same shader (a copy's last step).
    void TakeBuiltPropertiesOf(const Material& source);

    // ---- Property access.

    bool HasProperty(FastPropertyName name);
    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBA& color);
    void SetColorComponent(FastPropertyName name, int component, float value);
    void SetVector(FastPropertyName name, const Vector4f& value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetFloatArray(FastPropertyName name, const float* values, int32_t count);
    void SetVectorArray(FastPropertyName name, const Vector4f* values, int32_t count);
    void SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, int32_t count);
    void SetBuffer(FastPropertyName name, int32_t bufferHandle);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureFromDepth(FastPropertyName name, RenderTexture* renderTexture);
    void SetTextureScaleOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);

    float GetFloat(FastPropertyName name);
    ColorRGBA GetColor(FastPropertyName name);
    Vector4f GetVector(FastPropertyName name);
    // By value: a reference into the store would move with its next add.
    Matrix4x4f GetMatrix(FastPropertyName name);
    Texture* GetTexture(FastPropertyName name);
    Vector4f GetTextureScaleOffset(FastPropertyName name);

    void CopyPropertiesFromMaterial(Material& source);
    // The runtime store becomes the blend of start's and end's (each built first) at t clamped
    // to [0, 1], on a private record with the pass cache dropped. The saved maps stay as they
    // are and the state keys are not marked dirty: the blend lasts until the next build.
    void LerpProperties(Material& start, Material& end, float t);
    // The runtime store, built first when needed (not unshared for it).
    const ShaderPropertyStore& GetBuiltProperties();
    void GetSavedTexturePropertyNames(dynamic_array<String>& names) const;
    void GetSavedTexturePropertyIDs(dynamic_array<int32_t>& ids) const;
    // Main thread. Taken again only when the saved maps were edited, or the shader or the
    // keywords differ from the last time; otherwise the value of that time comes back.
    uint32_t ComputeContentCrc() const;
    // Marks the shader and every saved texture reachable.
    void CollectDependencies(UnusedAssetCollector::Marker& marker) const;
    void OnPropertyChanged(FastPropertyName name);

    // ---- Keywords.

    void EnableKeyword(const String& keyword);
    void DisableKeyword(const String& keyword);
    bool IsKeywordEnabled(const String& keyword) const;
    void SetKeywords(const ShaderKeywordSet& keywords);
    void SetKeywordsFromText(const String& text);
    void SetKeywordsFromList(const dynamic_array<String>& names);
    void GetKeywordNames(dynamic_array<String>& names) const;
    void RefreshKeywordSet();
    void RefreshKeywordText();
    const String& GetShaderKeywords() const { return m_ShaderKeywords; }
    ShaderKeywordSet GetShaderKeywordSet() const;

    // ---- Passes, tags, queue and flags.

    int32_t GetPassCount() const;
    String GetPassName(int32_t passIndex) const;
    int32_t FindPass(const String& passName) const;
    // -1 when either index is out of range.
    int32_t SetPassOfSubShader(int32_t passIndex, ShaderPassContext& context, int32_t subShaderIndex, bool useCache);
    int32_t ApplyPass(ShaderPass* pass, ShaderPassContext& context, Shader* shader, int32_t passIndex, bool useCache);
    void SetShaderPassEnabled(int32_t passTypeValueId, bool enabled);
    bool IsShaderPassEnabled(int32_t passTypeValueId) const;
    void SetOverrideTag(int32_t tagId, int32_t valueId);
    void SetOverrideTag(const String& tag, const String& value);
    int32_t FindOverrideTag(int32_t tagId) const;
    int32_t GetTag(int32_t tagId, bool activeSubShaderOnly) const;
    String GetTag(const String& tag, bool searchFallbacks, const String& defaultValue) const;
    int32_t GetRenderQueue() const;
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    bool GetEnableInstancing() const { return m_EnableInstancingVariants; }
    void SetEnableInstancing(bool enabled);
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    void SetDoubleSidedGI(bool enabled) { m_DoubleSidedGI = enabled; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    // The lightmap flags' emission: realtime (bit 1) or baked (bit 2), unless the emission is
    // black (bit 4).
    bool HasRealtimeEmission() const { return (m_LightmapFlags & 1u) != 0 && (m_LightmapFlags & 4u) == 0; }
    bool HasBakedEmission() const { return (m_LightmapFlags & 2u) != 0 && (m_LightmapFlags & 4u) == 0; }
    // The meta pass of the active sub-shader of the material's shader (SubShader::FindMetaPass);
    // -1 without a shader object.
    int32_t GetMetaPassIndex() const;
    InstanceID GetInstanceOwner() const { return m_InstanceOwner; }

    // Counts as an edit of the saved maps, so the next checksum is taken afresh: ask again for
    // each batch of edits rather than editing through a reference kept across a checksum.
    MorixPropertySheet& GetSavedProperties() { return EditSavedProperties(); }
    const MorixPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

private:
    void OnShaderChanged();
    // The record, made fresh when there is none.
    SharedMaterialData& EnsureSharedData();
    void EnsurePropertiesBuilt();
    // Setter steps 2 to 4: built, private, cache dropped; the store to write.
    ShaderPropertyStore& PrepareStoreForWrite();
    void SetKeywordEnabled(const String& keyword, bool enabled);
    void LogMissingProperty(const char* format, FastPropertyName name) const;
    // Once per material (and again after SetShader): its shader reference names an object
    // that cannot be had, so the error shader draws in its place.
    void ReportMissingShader();
    // Every write to the saved maps goes through this, so the checksum knows to look again.
    MorixPropertySheet& EditSavedProperties()
    {
        ++m_SavedPropertiesEdits;
        return m_SavedProperties;
    }

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue = -1;
    InstanceID m_InstanceOwner = 0;
    MorixPropertySheet m_SavedProperties;
    String m_ShaderKeywords{kMemString};
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_LightmapFlags = 4;
    SharedMaterialData* m_SharedData = nullptr;
    bool m_MissingShaderReported = false;
    // The last checksum and what it was taken over: the edit count of the saved maps, the
    // shader and the keywords (the two compared as they stand, whoever changed them).
    uint64_t m_SavedPropertiesEdits = 0;
    mutable uint64_t m_ContentCrcEdits = 0;
    mutable bool m_ContentCrcValid = false;
    mutable InstanceID m_ContentCrcShader = 0;
    mutable ShaderKeywordSet m_ContentCrcKeywords;
    mutable uint32_t m_ContentCrc = 0;
    // The list of live materials the every-material operations walk, so that a shader going
    // away costs a walk of the materials, not of every live object.
    template<class Visit>
    static void ForEachLiveMaterial(Visit&& visit);
    Material* m_PreviousLive = nullptr;
    Material* m_NextLive = nullptr;
};

// Made once and kept: the "Standard" shader (else the error shader) with hide flags 61.
Material* GetStandardDefaultMaterial();
// The same for "Hidden/Internal-StencilWrite".
Material* GetStencilWriteMaterial();
// The hidden material without a shader made when the engine's graphics initialisation
// completes; null before that. Renderers use it for empty material slots.
Material* DefaultInternalMaterial();

// The default materials a render pipeline asset is asked for.
enum DefaultMaterialKind : int32_t
{
    kDefaultMaterialStandard = 0,
    kDefaultMaterialParticle = 1,
    kDefaultMaterialLine = 2,
    kDefaultMaterialTerrain = 3,
    kDefaultMaterialUI = 4,
    kDefaultMaterialUIOverdraw = 5,
    kDefaultMaterialUIETC1Supported = 6,
    kDefaultMaterial2D = 7,
    kDefaultMaterialKindCount = 8,
};
// The active scriptable pipeline's default material of a kind; none while no pipeline exists.
Material* GetRenderPipelineDefaultMaterial(DefaultMaterialKind kind);
// The active render pipeline asset's answer for a default-material kind; null removes it.
using RenderPipelineDefaultMaterialQuery = Material* (*)(DefaultMaterialKind kind);
void SetRenderPipelineDefaultMaterialQuery(RenderPipelineDefaultMaterialQuery query);

// Class 21, concrete, of the Core module. Main thread, before type indices are assigned.
void RegisterClass_Material();
} // namespace morix
