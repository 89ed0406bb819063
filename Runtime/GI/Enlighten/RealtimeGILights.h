#pragma once
// Realtime lights handed to the solver: one engine light becomes one light of the kit (spot,
// point or directional; area lights take no part), with the colour it bounces in linear space.
// With a worker that runs through a command queue the description travels in a command built
// in the worker's ring; otherwise the worker's light operation takes it at once.
//
// Threads: main thread. Queued commands run on the kit's command thread with their own copy of
// every value but the falloff table, of which they hold a reference (dropped atomically).

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/Color.h"
#include "PlatformLayers/Enlighten/EnlightenLights.h"
#include "PlatformLayers/Enlighten/MultithreadCpuUpdateManager.h"

namespace morix
{
class LightFalloffTable;
struct LightRenderData;

// The colour the light contributes to GI: with linear intensity the light's linear colour x
// bounce; else colour x intensity x bounce per channel taken from gamma to linear, alpha as it is.
ColorRGBA GetLightIndirectColor(const LightRenderData& light);

// The kit's description of the light under the GUID, in the layout of its kit type (the three
// share their head and tail); false for an area or unknown type, or a bounce intensity of
// exactly 0.
struct EnlightenLightDescription
{
    Enlighten::LightType type = Enlighten::LightType::Point;
    Enlighten::SpotLight spot;
    Enlighten::PointLight point;
    Enlighten::DirectionalLight directional;
    // The layout of the type.
    const void* Get() const;
};
bool BuildEnlightenLightDescription(const Hash128& guid, const LightRenderData& light, EnlightenLightDescription& out);
// The worker's call record of a description.
Enlighten::LightUpdateRecord MakeLightUpdateRecord(const EnlightenLightDescription& description);

// The light handed to the update manager; false (nothing sent) without a manager or for a
// light BuildEnlightenLightDescription refuses.
bool AddLightToEnlighten(const Hash128& guid, const LightRenderData& light, Enlighten::MultithreadCpuUpdateManager* updateManager);

// The queued light operations: a copy of the description, run through the worker's light
// operation on the command thread. The base runs nothing. A command of a light with a falloff
// table holds a reference to it until the command is gone: the light may drop its table before
// the command thread reads it.
class EnlightenLightCommand : public Enlighten::Command
{
public:
    explicit EnlightenLightCommand(LightFalloffTable* falloff = nullptr);
    ~EnlightenLightCommand() override;
    EnlightenLightCommand(const EnlightenLightCommand&) = delete;
    EnlightenLightCommand& operator=(const EnlightenLightCommand&) = delete;
    void Execute(Enlighten::MultithreadCpuWorker* worker) override;

private:
    LightFalloffTable* m_Falloff;
};

class EnlightenSpotLightCommand : public EnlightenLightCommand
{
public:
    EnlightenSpotLightCommand(const Enlighten::SpotLight& light, LightFalloffTable* falloff) : EnlightenLightCommand(falloff), m_Light(light) {}
    void Execute(Enlighten::MultithreadCpuWorker* worker) override;

private:
    Enlighten::SpotLight m_Light;
};

class EnlightenPointLightCommand : public EnlightenLightCommand
{
public:
    EnlightenPointLightCommand(const Enlighten::PointLight& light, LightFalloffTable* falloff) : EnlightenLightCommand(falloff), m_Light(light)
    {
    }
    void Execute(Enlighten::MultithreadCpuWorker* worker) override;

private:
    Enlighten::PointLight m_Light;
};

class EnlightenDirectionalLightCommand : public EnlightenLightCommand
{
public:
    explicit EnlightenDirectionalLightCommand(const Enlighten::DirectionalLight& light) : m_Light(light) {}
    void Execute(Enlighten::MultithreadCpuWorker* worker) override;

private:
    Enlighten::DirectionalLight m_Light;
};
} // namespace morix
