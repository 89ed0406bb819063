#pragma once
// ShaderPass: one pass of a sub-shader, shared by reference count among the sub-shaders that
// use it. A normal pass draws with its state's programs and render states; a grab pass copies
// the current target into a texture property instead; a use-pass that was never resolved
// draws nothing.
//
// Apply counts the pass on the calling thread's device and then, for a normal pass, chooses
// the variants for the state's keywords and sets them with their values and the pass's render
// states (ShaderPassState::ApplyPass). Other kinds output no programs and answer -1.
//
// Threads: Apply on the thread that records draws; building and the reference count as the
// shader's runtime form (the count is atomic).

#include <atomic>
#include <cstdint>
#include <map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"

namespace morix
{
class RenderLoopGrabTextures;
class ShaderPropertyStore;

enum ShaderPassKind : int32_t
{
    kShaderPassNormal = 0,
    kShaderPassUnresolvedUse = 1,
    kShaderPassGrab = 2,
};

enum ShaderPassFlags : uint8_t
{
    kShaderPassFlagSoftVegetation = 1,
    kShaderPassFlagOnlyDirectional = 2,
};

class ShaderPass
{
public:
    using TagMap = std::map<int32_t, int32_t, std::less<int32_t>, LabelledAllocator<std::pair<const int32_t, int32_t>, kMemShader>>;

    // Allocated under "Shader"; one reference.
    explicit ShaderPass(ShaderPassKind kind);
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the pass.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // programsOut (six entries) and overrides may be null.
    int32_t Apply(int32_t stateKey, const ShaderPropertyStore* sheet, GlobalShaderState& state, Shader* shader, int32_t passIndex,
                  RenderLoopGrabTextures* grabTextures, RuntimeSubProgram** programsOut, const RenderStateBlock* overrides);

    // XXH32 (seed 0x8f37154b) of the pass's address, the keyword bytes and, per stage, the
    // values the variant chosen for the keywords reads from the sheet. Materials key their
    // per-draw data on it (over their shader's shadow-caster pass).
    uint32_t ComputeProgramParamsHash(const ShaderKeywordSet& keywords, const ShaderPropertyStore* sheet, Shader* shader);

    ShaderPassState& GetState() { return m_State; }
    const ShaderPassState& GetState() const { return m_State; }
    ShaderPassKind GetKind() const { return m_Kind; }
    const String& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    FastPropertyName GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(FastPropertyName name) { m_GrabTextureName = name; }
    ShaderPassType GetLightMode() const { return static_cast<ShaderPassType>(m_State.lightMode); }
    // The stored pass has a variant drawn with GPU instancing (set when it is built).
    bool HasInstancingVariant() const { return m_HasInstancingVariant != 0; }
    void SetHasInstancingVariant(bool has) { m_HasInstancingVariant = has ? 1 : 0; }
    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(ShaderPassFlags flags) { m_Flags = flags; }
    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    // The properties the pass's programs and render state read (built-in names aside).
    UsedPropertyNames& GetUsedProperties() { return m_UsedProperties; }

    // Light mode (the "LIGHTMODE" value's pass type: ALWAYS without the tag, NEVEREXECUTED for
    // a value outside the table) and flags (REQUIREOPTIONS "SOFTVEGETATION", PASSFLAGS
    // "ONLYDIRECTIONAL", searched in the upper-cased values).
    void ComputeLightModeAndFlags();
    // Whether the running device can run the pass: a grab pass needs render textures, an
    // unresolved use-pass never runs, a normal pass needs a vertex and a fragment stage (logged
    // under the shader's name when missing) and blending the device supports.
    bool IsSupported(const char* shaderName) const;
    // The "LIGHTMODE" value is SHADOWCASTER.
    bool IsShadowCaster() const;

    // Through Release only.
    ~ShaderPass();

private:

    ShaderPassState m_State;
    String m_Name{kMemShader};
    ShaderPassKind m_Kind;
    std::atomic<int32_t> m_RefCount{1};
    uint8_t m_Flags = 0;
    uint8_t m_HasInstancingVariant = 0;
    TagMap m_Tags;
    FastPropertyName m_GrabTextureName;
    UsedPropertyNames m_UsedProperties;
};
} // namespace morix
