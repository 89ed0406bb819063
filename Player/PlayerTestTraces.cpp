/*
 * Wraps the realtime-GI module's function table and its frame step so that calls are forwarded to
 * the real module and described in the log. InstallRequestedTestTraces copies the installed table
 * into s_Traced, installs a second copy with replaced entries, and swaps the frame step in the
 * player loop table. The traced functions forward through s_Traced and s_TracedFrameStep without a
 * null check, so both are filled before anything can reach them. The frame step remembers what it
 * logged last and stays quiet until a value differs.
 */
#include "Player/PlayerTestTraces.h"

#include <algorithm>
#include <cstdlib>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Player/PlayerLoop.h"
#include "PlatformLayers/Enlighten/EnlightenJournal.h"

namespace morix
{
#if MORIX_TEST_FAULTS
namespace
{
constexpr char kGITraceVariable[] = "MORIX_TEST_GI_TRACE";

RealtimeGIModuleInterface s_Traced;
// Static, because SetRealtimeGIInterface is given its address. That address also tells a second
// installation that the wrapper is already in place.
RealtimeGIModuleInterface s_Wrapper;

void LogSetUpState(const char* what, int32_t sceneHandle)
{
    RealtimeGIManager* manager = GetRealtimeGIManager();
    const size_t live = manager != nullptr ? manager->GetLiveSystems().GetSystemsByGuid().Size() : 0;
    size_t lightmaps = 0, withOutput = 0;
    if (const LightmapSettings* settings = GetLightmapSettings())
        for (const LightmapTextureIDs& ids : settings->GetSharedData().GetRealtimeTextures())
        {
            ++lightmaps;
            withOutput += ids.colour != 0 ? 1 : 0;
        }
    LogPrintf("GI trace: %s of scene %d: %zu live systems, %zu realtime lightmaps (%zu with output)\n", what, sceneHandle, live, lightmaps,
              withOutput);
}

void TracedLoadBegin()
{
    // Logged ahead of the call, unlike the other traces, so lines the module writes from within it
    // come after this one.
    LogPrintf("GI trace: scene load begins on the %s thread\n", CurrentThreadIsMainThread() ? "main" : "loading");
    s_Traced.OnSceneLoadBegin();
}

bool TracedTimeSlice(int32_t budgetMilliseconds, int32_t sceneHandle, Object* lightmapSettings, int32_t loadMode)
{
    Enlighten::EnableJournal(true);
    // Taken and dropped, so that the requests listed below come from this slice and not from work
    // journaled earlier.
    Enlighten::TakeJournal();
    const bool done = s_Traced.LoadSceneDataTimeSliced(budgetMilliseconds, sceneHandle, lightmapSettings, loadMode);
    String requests;
    // Keeps journal order and repeats: RelightAll followed by two Updates gives "RelightAll,
    // Update, Update"; other entries are skipped.
    for (const Enlighten::JournalEntry& entry : Enlighten::TakeJournal())
        if (entry.name == "RelightAll" || entry.name == "Update")
        {
            if (!requests.empty())
                requests += ", ";
            requests += entry.name.c_str();
        }
    Enlighten::EnableJournal(false);
    LogPrintf("GI trace: time slice of scene %d (mode %d): %s; solver requests: %s\n", sceneHandle, loadMode, done ? "done" : "not done",
              requests.empty() ? "none" : requests.c_str());
    return done;
}

void TracedSceneLoaded(int32_t sceneHandle, int32_t loadMode)
{
    s_Traced.OnSceneLoaded(sceneHandle, loadMode);
    // Modes 1 and 5 are reported as additive. The state is read after the forwarded call, so it
    // shows what the set-up left behind.
    LogSetUpState(loadMode == 1 || loadMode == 5 ? "additive set-up" : "set-up", sceneHandle);
}

void TracedSceneSystems(int32_t sceneHandle, bool additive, const char* dataPath, bool remove)
{
    s_Traced.UpdateSceneSystems(sceneHandle, additive, dataPath, remove);
    LogSetUpState(remove ? "unload" : "systems update", sceneHandle);
}

// The frame step, and a line whenever the number of lights it keeps in the solver changes, and
// one with the probe output, and one with the first realtime lightmap as the GPU holds it,
// whenever they changed while the solution is converged.
PlayerLoopCallback s_TracedFrameStep = nullptr;
size_t s_SolverLights = 0;
dynamic_array<float> s_ProbeOutput(kMemDefault);
dynamic_array<float> s_LightmapTexels(kMemDefault);

// The irradiance texture of the first realtime lightmap atlas read back from the GPU: copied
// into a half-float target of its size and read back as floats (A, R, G, B, rows from the
// bottom). Nothing without a drawing device, an atlas or a target.
bool ReadRealtimeLightmapBack(RealtimeGIManager& manager, dynamic_array<float>& texels, int32_t& width, int32_t& height, int32_t& format)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    const dynamic_array<RealtimeAtlasSet::Entry>& atlases = manager.GetAtlases().GetEntries();
    if (atlases.empty() || atlases[0].record == nullptr || device == nullptr || pool == nullptr ||
        device->GetRenderer() == GfxDeviceRenderer::Null)
        return false;
    Texture2D* lightmap = RealtimeAtlasSet::ResolveTexture(atlases[0].record->textureIDs[0]);
    if (lightmap == nullptr)
        return false;
    width = lightmap->GetDataWidth();
    height = lightmap->GetDataHeight();
    format = static_cast<int32_t>(lightmap->GetTextureFormat());
    RenderTexture* target = pool->GetWithParameters(width, height, 0, kRTFormatARGBHalf, kTempRequestNone, 1, 1, kRTMemorylessNone);
    if (target == nullptr)
        return false;
    // A frame is opened here if the caller has none open, and closed below in that case alone, so
    // a caller's own frame is left running.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    ShaderPassContext& shaderState = CameraGlobalShaderState();
    RenderStateBackup backup;
    backup.Save(*device, shaderState);
    // Point-sampled, so that each target texel is its texel alone.
    const TextureFilterMode filter = TextureFilterMode(lightmap->GetSettings().filterMode);
    // The filter belongs to the shared texture, so the former mode is put back straight after the
    // blit.
    lightmap->SetFilterMode(kTexFilterNearest);
    BlitTexture(shaderState, lightmap, target);
    lightmap->SetFilterMode(filter);
    RenderTexture::SetActive(target, 0, -1, 0);
    texels.resize_initialized(size_t(width) * size_t(height) * 4, 0.0f);
    GfxImageTarget image;
    image.pixels = reinterpret_cast<uint8_t*>(texels.data());
    image.width = width;
    image.height = height;
    // Four floats of 4 bytes make 16 bytes a texel: a 2 x 3 atlas fills 24 floats in rows of 32
    // bytes.
    image.rowBytes = width * 16;
    image.format = kTexFormatARGBFloat;
    // The answer is kept rather than returned, so that the state, the pooled target and the frame
    // are given back after a failed readback too.
    const bool read = device->ReadbackImage(image, 0, 0, width, height, 0, 0);
    backup.Restore(*device, shaderState);
    pool->Release(target);
    if (beganFrame)
        device->EndFrame();
    return read;
}

void LogRealtimeLightmapWhenChanged(RealtimeGIManager& manager)
{
    dynamic_array<float> texels(kMemTempAlloc);
    int32_t width = 0, height = 0, format = 0;
    // This form of std::equal compares lengths as well, so an atlas with a different texel count
    // counts as changed. The first readback differs from the empty store and is logged.
    if (!ReadRealtimeLightmapBack(manager, texels, width, height, format) ||
        std::equal(texels.begin(), texels.end(), s_LightmapTexels.begin(), s_LightmapTexels.end()))
        return;
    s_LightmapTexels.assign(texels.begin(), texels.end());
    String line = FormatString("GI trace: converged realtime lightmap on the GPU: format %d, %d x %d:", format, width, height);
    for (float value : s_LightmapTexels)
        line += FormatString(" %.9g", value);
    LogPrintf("%s\n", line.c_str());
}

void TracedFrameStep()
{
    // The real step runs first, so the counts and outputs below include this frame's work.
    s_TracedFrameStep();
    RealtimeGIManager* manager = GetRealtimeGIManager();
    const size_t lights = manager != nullptr ? manager->GetRealtimeLights().Size() : 0;
    if (lights != s_SolverLights)
        LogPrintf("GI trace: frame step: %zu realtime lights in the solver\n", lights);
    s_SolverLights = lights;
    if (manager == nullptr || !manager->GetConverged())
        return;
    LogRealtimeLightmapWhenChanged(*manager);
    const dynamic_array<float>& output = manager->GetLiveSystems().GetProbeOutput();
    // An empty output leaves the stored one alone, so the same probes coming back afterwards are
    // not logged again.
    if (output.empty() || std::equal(output.begin(), output.end(), s_ProbeOutput.begin(), s_ProbeOutput.end()))
        return;
    s_ProbeOutput.assign(output.begin(), output.end());
    String line = "GI trace: converged probe output:";
    for (float value : s_ProbeOutput)
        line += FormatString(" %.9g", value);
    LogPrintf("%s\n", line.c_str());
}
} // namespace

void InstallRequestedTestTraces()
{
    // Being set is enough; the value, even an empty one, is not looked at.
    if (std::getenv(kGITraceVariable) == nullptr)
        return;
    const RealtimeGIModuleInterface* installed = GetRealtimeGIInterface();
    // Nothing to wrap, or wrapped already. Copying the wrapper into s_Traced would make the traced
    // functions call themselves without end.
    if (installed == nullptr || installed == &s_Wrapper)
        return;
    s_Traced = *installed;
    s_Wrapper = *installed;
    // An entry the module leaves null stays null in the wrapper, as the traced function would
    // otherwise call through a null pointer.
    if (s_Traced.OnSceneLoadBegin != nullptr)
        s_Wrapper.OnSceneLoadBegin = &TracedLoadBegin;
    if (s_Traced.LoadSceneDataTimeSliced != nullptr)
        s_Wrapper.LoadSceneDataTimeSliced = &TracedTimeSlice;
    if (s_Traced.OnSceneLoaded != nullptr)
        s_Wrapper.OnSceneLoaded = &TracedSceneLoaded;
    if (s_Traced.UpdateSceneSystems != nullptr)
        s_Wrapper.UpdateSceneSystems = &TracedSceneSystems;
    SetRealtimeGIInterface(&s_Wrapper);
    // A reference, so the assignment below changes the player loop table itself. The old step is
    // stored before it is replaced. With no step installed, the position stays empty.
    PlayerLoopCallback& frameStep = GetPlayerLoopTable().positions[kPlayerLoopRealtimeGIFrameUpdate];
    if (frameStep != nullptr && frameStep != &TracedFrameStep)
    {
        s_TracedFrameStep = frameStep;
        frameStep = &TracedFrameStep;
    }
    LogPrintf("GI trace: on, as %s asks\n", kGITraceVariable);
}
#else
void InstallRequestedTestTraces() {}
#endif
} // namespace morix
