/*
 * Turns engine descriptions of depth, stencil, raster and blend state into shared state objects,
 * and sends OpenGL ES only the differences when one replaces another. The Create methods look a
 * description up in a map and make an object only when it is new, so equal descriptions give the
 * same pointer and the Apply methods can compare pointers first. The With methods copy an object's
 * description, change a field and go back through Create. Each Apply method remembers what it last
 * sent, so GL state changed elsewhere would make that record wrong. The maps own the objects until
 * Release.
 */
#include "Runtime/GfxBackends/opengles/Api/DeviceStateGLES.h"

#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"

namespace morix
{
namespace
{
DeviceStateGLES* g_CurrentDeviceState = nullptr;

// Mask bits run from alpha at bit 0 to red at bit 3, so callers ask for bits 3, 2, 1, 0 to match
// GL's red, green, blue, alpha order. A mask of 0x8 writes red only.
GLboolean ChannelOn(uint8_t mask, int bit) { return ((mask >> bit) & 1u) != 0 ? GL_TRUE : GL_FALSE; }

void SendColorMask(GLApi& api, uint8_t mask) { api.gl.glColorMask(ChannelOn(mask, 3), ChannelOn(mask, 2), ChannelOn(mask, 1), ChannelOn(mask, 0)); }

bool SameFactors(const GLBlendTargetGL& a, const GLBlendTargetGL& b)
{
    return a.srcColor == b.srcColor && a.dstColor == b.dstColor && a.srcAlpha == b.srcAlpha && a.dstAlpha == b.dstAlpha;
}
bool SameEquations(const GLBlendTargetGL& a, const GLBlendTargetGL& b) { return a.colorEquation == b.colorEquation && a.alphaEquation == b.alphaEquation; }

// The equation step of one target: advanced equations only where supported, min and max only
// where supported.
void SendBlendEquation(GLApi& api, const GLBlendTargetGL& target, int index)
{
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    // An advanced equation covers colour and alpha together, so it goes through the call that
    // takes a single equation. A negative index addresses all targets at once, any other just that
    // target. Without support nothing is sent and the equation set before stays.
    if (target.flags & kGLBlendEquationAdvanced)
    {
        if (caps.hasBlendAdvanced)
        {
            if (index < 0)
                api.gl.glBlendEquation(target.colorEquation);
            else
                api.gl.glBlendEquationi(GLuint(index), target.colorEquation);
        }
        return;
    }
    if (!caps.hasBlendMinMax && (target.flags & kGLBlendEquationMinMax))
        return;
    if (index < 0)
        api.gl.glBlendEquationSeparate(target.colorEquation, target.alphaEquation);
    else
        api.gl.glBlendEquationSeparatei(GLuint(index), target.colorEquation, target.alphaEquation);
}
} // namespace

DeviceStateGLES* GetCurrentDeviceStateGLES() { return g_CurrentDeviceState; }
// Stores the pointer only; ownership stays with the caller.
void SetCurrentDeviceStateGLES(DeviceStateGLES* state) { g_CurrentDeviceState = state; }

GLStencilDesc ToGLStencilDesc(const GfxStencilState& state)
{
    GLStencilDesc desc;
    desc.enabled = state.enabled;
    desc.readMask = state.readMask;
    desc.writeMask = state.writeMask;
    // Filled by position in the order compare, pass, fail, depth fail. The fields share similar
    // types, so a swapped pair could compile unnoticed.
    desc.front = {state.front.compare, state.front.passOperation, state.front.failOperation, state.front.depthFailOperation};
    desc.back = {state.back.compare, state.back.passOperation, state.back.failOperation, state.back.depthFailOperation};
    return desc;
}

GLBlendDesc ToGLBlendDesc(const GfxBlendState& state)
{
    GLBlendDesc desc;
    for (int i = 0; i < kGfxMaxRenderTargets; ++i)
    {
        const GfxRenderTargetBlendState& in = state.renderTargets[i];
        // Filled by position, so this order must follow the target's declaration. Alpha-to-mask
        // isn't carried over; ApplyBlendState reads it from the source description.
        desc.targets[i] = {in.writeMask,          in.sourceFactor, in.destinationFactor, in.sourceAlphaFactor, in.destinationAlphaFactor,
                           in.operation,          in.alphaOperation};
    }
    desc.separateTargets = state.separateRenderTargetBlend;
    return desc;
}

DeviceStateGLES::~DeviceStateGLES() { Release(); }

// Orders keys by their raw bytes, which is enough for a map lookup. It works because MakeBlendKey
// zeroes the whole array first, leaving no byte undefined.
bool DeviceStateGLES::BlendKey::operator<(const BlendKey& other) const { return std::memcmp(bytes, other.bytes, sizeof(bytes)) < 0; }

// Packs seven bytes for each target, then the separate-blend and alpha-to-mask flags. A new field
// in the blend description has to be added here too, or two descriptions that differ only in it
// would share one object.
DeviceStateGLES::BlendKey DeviceStateGLES::MakeBlendKey(const GfxBlendState& state)
{
    BlendKey key{};
    int at = 0;
    for (const GfxRenderTargetBlendState& target : state.renderTargets)
    {
        key.bytes[at++] = target.writeMask;
        key.bytes[at++] = target.sourceFactor;
        key.bytes[at++] = target.destinationFactor;
        key.bytes[at++] = target.sourceAlphaFactor;
        key.bytes[at++] = target.destinationAlphaFactor;
        key.bytes[at++] = target.operation;
        key.bytes[at++] = target.alphaOperation;
    }
    key.bytes[at++] = state.separateRenderTargetBlend;
    key.bytes[at] = state.alphaToMask;
    return key;
}

DeviceStateGLES::RasterKey DeviceStateGLES::MakeRasterKey(const GfxRasterState& state)
{
    // The slope bias goes into the key as its bit pattern, which gives exact matching and a
    // dependable order for every float, NaN included. As a result 0.0 and -0.0 get separate
    // entries.
    uint32_t slopeBits = 0;
    std::memcpy(&slopeBits, &state.slopeScaledDepthBias, sizeof(slopeBits));
    return {state.cullMode, state.depthBias, slopeBits, state.depthClip};
}

const DepthStateGLES* DeviceStateGLES::CreateDepthState(const GfxDepthState& description)
{
    // The probe is filled in completely before its identity is taken, then copied into the new
    // object if that identity isn't in the map yet.
    DepthStateGLES probe;
    probe.sourceState = description;
    probe.glFunction = uint16_t(GetGLCompareFunction(description.depthFunction));
    const uint32_t identity = probe.Identity();
    auto found = m_DepthStates.find(identity);
    if (found != m_DepthStates.end())
        return found->second;
    DepthStateGLES* state = MORIX_NEW(DepthStateGLES, kMemGfxDevice, probe);
    m_DepthStates.emplace(identity, state);
    return state;
}

const StencilStateGLES* DeviceStateGLES::CreateStencilState(const GfxStencilState& d)
{
    // Lists the enable flag, both masks and the four fields of each face. The stencil reference
    // isn't part of it, so one object serves any reference value.
    const StencilKey key{d.enabled,           d.readMask,           d.writeMask,          d.front.compare,
                         d.front.passOperation, d.front.failOperation, d.front.depthFailOperation, d.back.compare,
                         d.back.passOperation,  d.back.failOperation,  d.back.depthFailOperation};
    auto found = m_StencilStates.find(key);
    if (found != m_StencilStates.end())
        return found->second;
    StencilStateGLES* state = MORIX_NEW(StencilStateGLES, kMemGfxDevice);
    state->sourceState = d;
    // The GL form is worked out once, when the object is made, so applying it later needs no
    // translation.
    api->TranslateStencilState(state->gl, ToGLStencilDesc(d));
    m_StencilStates.emplace(key, state);
    return state;
}

const RasterStateGLES* DeviceStateGLES::CreateRasterState(const GfxRasterState& description)
{
    const RasterKey key = MakeRasterKey(description);
    auto found = m_RasterStates.find(key);
    if (found != m_RasterStates.end())
        return found->second;
    RasterStateGLES* state = MORIX_NEW(RasterStateGLES, kMemGfxDevice);
    state->sourceState = description;
    // The map becomes the owner. Callers get a const pointer they must not delete, and it stays
    // valid until Release.
    m_RasterStates.emplace(key, state);
    return state;
}

const BlendStateGLES* DeviceStateGLES::CreateBlendState(const GfxBlendState& description)
{
    const BlendKey key = MakeBlendKey(description);
    auto found = m_BlendStates.find(key);
    if (found != m_BlendStates.end())
        return found->second;
    BlendStateGLES* state = MORIX_NEW(BlendStateGLES, kMemGfxDevice);
    state->sourceState = description;
    api->TranslateBlendState(state->gl, ToGLBlendDesc(description));
    m_BlendStates.emplace(key, state);
    return state;
}

// The given object is shared and stays as it is. Its description is copied, edited and looked up
// again, so switching writes on and off keeps returning the same two objects.
const DepthStateGLES* DeviceStateGLES::WithDepthWrite(const DepthStateGLES* state, bool write)
{
    GfxDepthState description = state->sourceState;
    description.depthWrite = write ? 1 : 0;
    return CreateDepthState(description);
}

const StencilStateGLES* DeviceStateGLES::WithStencilWriteMask(const StencilStateGLES* state, uint8_t writeMask)
{
    GfxStencilState description = state->sourceState;
    description.writeMask = writeMask;
    return CreateStencilState(description);
}

const BlendStateGLES* DeviceStateGLES::WithColorWriteMask(const BlendStateGLES* state, uint8_t writeMask)
{
    GfxBlendState description = state->sourceState;
    bool changed = false;
    for (GfxRenderTargetBlendState& target : description.renderTargets)
    {
        // Compared before it is overwritten. One differing target is enough: masks of 0xF and 0x7
        // with 0xF requested count as changed. If none differs, the same pointer comes back
        // without building a key.
        changed |= target.writeMask != writeMask;
        target.writeMask = writeMask;
    }
    return changed ? CreateBlendState(description) : state;
}

const RasterStateGLES* DeviceStateGLES::WithDepthBias(const RasterStateGLES* state, float depthBias, float slopeBias)
{
    GfxRasterState description = state->sourceState;
    // The sum is made in float and then truncated toward zero, so 3 plus 0.5 stays 3. The slope
    // bias remains a float and keeps its fraction.
    description.depthBias = int32_t(float(description.depthBias) + depthBias);
    description.slopeScaledDepthBias += slopeBias;
    return CreateRasterState(description);
}

const RasterStateGLES* DeviceStateGLES::WithCullMode(const RasterStateGLES* state, GfxCullMode cullMode)
{
    GfxRasterState description = state->sourceState;
    description.cullMode = cullMode;
    return CreateRasterState(description);
}

void DeviceStateGLES::ApplyDepthState(const DepthStateGLES* state)
{
    // A null state is ignored and leaves the current one in place. Equal descriptions share one
    // object, so the pointer comparison is enough to catch a repeat.
    if (state == nullptr || state == depth)
        return;
    const DepthStateGLES* previous = depth;
    depth = state;
    // With no previous state GL's setting is unknown, so both values are sent. After that, two
    // states that differ only in depth write cost a single glDepthMask call.
    if (previous == nullptr || previous->sourceState.depthFunction != state->sourceState.depthFunction)
        api->gl.glDepthFunc(state->glFunction);
    if (previous == nullptr || previous->sourceState.depthWrite != state->sourceState.depthWrite)
        api->gl.glDepthMask(state->sourceState.depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void DeviceStateGLES::ApplyStencilState(const StencilStateGLES* state, int reference)
{
    // The reference is compared separately because it isn't stored in the state object; the same
    // state with a new reference must still be sent.
    if (state == nullptr || (state == stencil && reference == stencilReference))
        return;
    stencil = state;
    stencilReference = reference;
    api->SetStencilState(&state->gl, reference);
}

void DeviceStateGLES::ApplyRasterState(const RasterStateGLES* state)
{
    if (state == nullptr || state == raster)
        return;
    const RasterStateGLES* previous = raster;
    raster = state;
    const GfxRasterState& next = state->sourceState;
    if (previous == nullptr || previous->sourceState.cullMode != next.cullMode)
        api->SetCullMode(static_cast<GfxCullMode>(next.cullMode));
    // Clamping is the opposite of clipping, so depthClip on means the clamp capability off.
    // Devices without depth clamp skip the step.
    if (api->GetGLCapabilities().hasDepthClamp && (previous == nullptr || previous->sourceState.depthClip != next.depthClip))
    {
        if (next.depthClip != 0)
            api->DisableCapability(kGLCapDepthClamp);
        else
            api->EnableCapability(kGLCapDepthClamp);
    }
    // The integer bias is compared as the float that is sent. 16777216 and 16777217 become the
    // same float, so going from one to the other sends nothing.
    if (previous == nullptr || previous->sourceState.slopeScaledDepthBias != next.slopeScaledDepthBias ||
        float(previous->sourceState.depthBias) != float(next.depthBias))
        api->SetPolygonOffset(next.slopeScaledDepthBias, float(next.depthBias));
}

// Sends the difference between two blend states. With blending off only the write mask matters,
// and factors and equations aren't sent; that is why they are sent in full whenever the previous
// state had blending off. A switch between shared and separate targets also resends everything,
// since values set for all targets say nothing reliable about individual ones, and the other way
// round.
void DeviceStateGLES::ApplyBlendState(const BlendStateGLES* state, int activeTargetCount)
{
    if (state == nullptr || state == blend)
        return;
    const BlendStateGLES* previous = blend;
    blend = state;
    GLApi& gl = *api;
    const GLBlendStateGL& next = state->gl;
    const bool previousEnabled = previous != nullptr && previous->gl.blendEnabled;
    // False when there is no previous state. The later conditions test it first, which keeps them
    // from dereferencing a null previous.
    const bool sameMode = previous != nullptr && previous->gl.desc.separateTargets == next.desc.separateTargets;
    if (next.blendEnabled)
    {
        if (!previousEnabled)
            gl.EnableCapability(kGLCapBlend);
        if (next.desc.separateTargets == 0)
        {
            const GLBlendTargetGL& target = next.targets[0];
            if (!sameMode || previous->gl.desc.targets[0].writeMask != next.desc.targets[0].writeMask)
                SendColorMask(gl, next.desc.targets[0].writeMask);
            bool sendFactors = true;
            bool sendEquation = true;
            if (previousEnabled && sameMode)
            {
                sendFactors = !SameFactors(previous->gl.targets[0], target);
                sendEquation = !SameEquations(previous->gl.targets[0], target);
            }
            if (sendFactors)
                gl.gl.glBlendFuncSeparate(target.srcColor, target.dstColor, target.srcAlpha, target.dstAlpha);
            if (sendEquation)
                SendBlendEquation(gl, target, -1);
        }
        else
        {
            // Limited to the size of the target arrays, whatever count the caller passes.
            const int count = activeTargetCount < kGfxMaxRenderTargets ? activeTargetCount : kGfxMaxRenderTargets;
            for (int i = 0; i < count; ++i)
            {
                const GLBlendTargetGL& target = next.targets[i];
                const uint8_t mask = next.desc.targets[i].writeMask;
                if (!sameMode || previous->gl.desc.targets[i].writeMask != mask)
                    gl.gl.glColorMaski(GLuint(i), ChannelOn(mask, 3), ChannelOn(mask, 2), ChannelOn(mask, 1), ChannelOn(mask, 0));
                // The flags come first so that the previous targets are read only when their
                // factors really were sent.
                if (!previousEnabled || !sameMode || !SameFactors(previous->gl.targets[i], target))
                    gl.gl.glBlendFuncSeparatei(GLuint(i), target.srcColor, target.dstColor, target.srcAlpha, target.dstAlpha);
                if (!previousEnabled || !sameMode || !SameEquations(previous->gl.targets[i], target))
                    SendBlendEquation(gl, target, i);
            }
        }
    }
    else
    {
        if (previousEnabled)
            gl.DisableCapability(kGLCapBlend);
        if (!sameMode || previous->gl.desc.targets[0].writeMask != next.desc.targets[0].writeMask)
            SendColorMask(gl, next.desc.targets[0].writeMask);
    }
    // Read from the source description, because the GL description doesn't hold it. It applies
    // whether or not blending is enabled.
    if (state->sourceState.alphaToMask != 0)
        gl.EnableCapability(kGLCapSampleAlphaToCoverage);
    else
        gl.DisableCapability(kGLCapSampleAlphaToCoverage);
}

// GL clears obey the write masks, so each buffer to be cleared first gets a state that allows
// writing to it. These states stay applied afterwards, and the next Apply call works out its
// difference from them. A buffer whose state was never applied is left out of the flags.
void DeviceStateGLES::ClearWithWriteStates(bool clearColor, bool clearDepth, bool clearStencil, const ColorRGBA& color, int stencilValue,
                                           float depthValue)
{
    GLbitfield flags = 0;
    if (clearColor && blend != nullptr)
    {
        ApplyBlendState(WithColorWriteMask(blend, kGfxColorWriteAll), 1);
        flags = api->GetGLCapabilities().hasNVCoverageSample ? 0xC000u : GLbitfield(GL_COLOR_BUFFER_BIT);
    }
    if (clearDepth && depth != nullptr)
    {
        if (depth->sourceState.depthWrite == 0)
            ApplyDepthState(WithDepthWrite(depth, true));
        flags |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil && stencil != nullptr)
    {
        // Keeps the current reference. If the mask is already 255 the lookup returns the same
        // object and nothing is sent.
        ApplyStencilState(WithStencilWriteMask(stencil, 255), stencilReference);
        flags |= GL_STENCIL_BUFFER_BIT;
    }
    const float values[4] = {color.r, color.g, color.b, color.a};
    // The mask is read after the colour step above, so a colour clear passes the full mask here.
    // With no blend state yet, 0xF stands in for all channels.
    api->ClearFramebuffer(flags, values, false, depthValue, stencilValue, blend != nullptr ? blend->sourceState.renderTargets[0].writeMask : 0xF);
}

// Makes a depth state that doesn't write and a blend state that writes no channel. They are only
// created here, not applied, and they live in the same maps as the others, so they must not be
// deleted on their own.
void DeviceStateGLES::CreateDefaultStates()
{
    GfxDepthState depthDescription;
    depthDescription.depthWrite = 0;
    depthDescription.depthFunction = kGfxCompareDisabled;
    defaultDepth = CreateDepthState(depthDescription);
    GfxBlendState blendDescription;
    for (GfxRenderTargetBlendState& target : blendDescription.renderTargets)
        target.writeMask = 0;
    defaultBlend = CreateBlendState(blendDescription);
}

// Deletes the objects, then empties the maps and clears the pointers into them. A second call,
// such as the destructor's, finds empty maps and does nothing. With the current pointers null, the
// next Apply calls treat GL's state as unknown and send it in full. No GL call is made here.
void DeviceStateGLES::Release()
{
    for (auto& entry : m_DepthStates)
        MORIX_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_StencilStates)
        MORIX_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_RasterStates)
        MORIX_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_BlendStates)
        MORIX_DELETE(entry.second, kMemGfxDevice);
    m_DepthStates.clear();
    m_StencilStates.clear();
    m_RasterStates.clear();
    m_BlendStates.clear();
    depth = defaultDepth = nullptr;
    stencil = nullptr;
    blend = defaultBlend = nullptr;
    raster = nullptr;
}
} // namespace morix
