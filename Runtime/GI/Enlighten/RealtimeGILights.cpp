/*
 * Turns engine lights into the solver's light descriptions and hands them to its worker.
 * AddLightToEnlighten builds a description on the stack through BuildEnlightenLightDescription.
 * From there the light takes one of two routes: a worker without a command queue gets a record
 * pointing at that description at once, while a queued worker gets a command holding its own copy.
 * Such a command makes its record only when it executes, so the pointer refers to memory that
 * still exists on the command thread. Falloff data is shared by pointer on both routes, which is
 * why spot and point commands also hold a reference to the table.
 */
#include "Runtime/GI/Enlighten/RealtimeGILights.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
// The kit's light type of the engine's spot, directional and point.
constexpr Enlighten::LightType kKitLightTypes[3] = {Enlighten::LightType::Spot, Enlighten::LightType::Directional,
                                                    Enlighten::LightType::Point};
constexpr float kPi = 3.1415927f;

// Positions pass w = 1 and directions w = 0.
void SetVector(float out[4], const Vector3f& v, float w)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = w;
}

void SetColour(float out[4], const ColorRGBA& colour)
{
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    out[3] = colour.a;
}

// The GUID is copied byte for byte, so the solver sees the same 16 bytes the engine uses as its
// key. Only the first flag depends on the light: 1 for directional, 0 for spot and point.
Enlighten::LightTail MakeTail(const Hash128& guid, bool directional)
{
    Enlighten::LightTail tail;
    static_assert(sizeof(tail.m_Guid) == sizeof(guid), "a GUID is the 16 bytes of its Hash128");
    memcpy(static_cast<void*>(&tail.m_Guid), &guid, sizeof(guid));
    tail.m_Flags[0] = directional ? 1 : 0;
    tail.m_Flags[1] = 1;
    tail.m_Words[0] = 0;
    tail.m_Words[1] = 1;
    return tail;
}

// The record points at the description and does not copy it, so the description must stay alive
// and in place while the record is used.
Enlighten::LightUpdateRecord RecordOf(const void* description, const Enlighten::LightTail& tail)
{
    Enlighten::LightUpdateRecord record;
    record.m_Guid = tail.m_Guid;
    record.m_Description = description;
    record.m_Words[0] = tail.m_Words[0];
    record.m_Words[1] = tail.m_Words[1];
    record.m_Flags[0] = tail.m_Flags[0];
    record.m_Flags[1] = tail.m_Flags[1];
    return record;
}

// The light's 16 falloff floats, laid out as the kit's table (null: the kit's own curve).
const Enlighten::InputLightFalloffTable* FalloffOf(const LightRenderData& light)
{
    static_assert(sizeof(Enlighten::InputLightFalloffTable) == 16 * sizeof(float), "the kit's table is 16 floats");
    return reinterpret_cast<const Enlighten::InputLightFalloffTable*>(light.GetFalloffTableData());
}

// The order matters: the command must be fully constructed in the reserved memory before it is
// committed, and the wake-up comes last so the worker finds it there. When nothing can be
// reserved, no command is constructed and the result is false.
template<class Command, class... Arguments>
bool Enqueue(Enlighten::MultithreadCpuWorker& worker, const Arguments&... arguments)
{
    void* memory = worker.ReserveCommand(sizeof(Command));
    if (memory == nullptr)
        return false;
    worker.CommitCommand(new (memory) Command(arguments...));
    worker.SignalWakeUp(1);
    return true;
}
} // namespace

// In the gamma branch the product is converted, not the colour alone. A channel of 0.5 with
// intensity 2 and bounce 1 gives GammaToLinearSpace(1.0) = 1.0; converting 0.5 first and scaling
// afterwards would give about 0.43.
ColorRGBA GetLightIndirectColor(const LightRenderData& light)
{
    const float bounce = light.bounceIntensity;
    if (GetGraphicsSettings().GetLightsUseLinearIntensity())
        return ColorRGBA(light.finalColor.r * bounce, light.finalColor.g * bounce, light.finalColor.b * bounce, light.finalColor.a * bounce);
    const ColorRGBA& colour = light.color;
    const float intensity = light.intensity;
    return ColorRGBA(GammaToLinearSpace(colour.r * intensity * bounce), GammaToLinearSpace(colour.g * intensity * bounce),
                     GammaToLinearSpace(colour.b * intensity * bounce), colour.a * intensity * bounce);
}

const void* EnlightenLightDescription::Get() const
{
    switch (type)
    {
        case Enlighten::LightType::Spot: return &spot;
        case Enlighten::LightType::Directional: return &directional;
        default: return &point;
    }
}

bool BuildEnlightenLightDescription(const Hash128& guid, const LightRenderData& light, EnlightenLightDescription& out)
{
    // The type indexes a table of three, so the range test has to come before the lookup. A
    // refused light leaves the output untouched.
    const int32_t engineType = static_cast<int32_t>(light.type);
    if (engineType < 0 || engineType > 2 || light.bounceIntensity == 0.0f)
        return false;
    const ColorRGBA colour = GetLightIndirectColor(light);
    out.type = kKitLightTypes[engineType];
    const Vector3f position = light.GetPosition(), direction = light.GetForward();
    // Only the layout of the chosen type is written. It is first reset to a fresh value, so a
    // reused output carries nothing over from an earlier light.
    switch (out.type)
    {
        case Enlighten::LightType::Spot:
        {
            Enlighten::SpotLight& spot = out.spot;
            spot = Enlighten::SpotLight();
            SetVector(spot.m_Position, position, 1.0f);
            SetVector(spot.m_Direction, direction, 0.0f);
            SetColour(spot.m_Colour, colour);
            spot.m_Word = 0;
            spot.m_Range = light.range;
            // Full angle from degrees to radians: 90 becomes about 1.571.
            spot.m_SpotAngle = light.spotAngle / 360.0f * 2.0f * kPi;
            // The tangent of the half angle is scaled by 0.71875 and turned back into a full
            // angle. For 90 degrees that is 2 * atan(1 * 0.71875), about 1.246 radians or 71.4
            // degrees, so the cone angle is narrower than the spot angle.
            spot.m_ConeAngle = float(2.0 * std::atan(std::tan(double(light.spotAngle) * 0.5 / 360.0 * 2.0 * M_PI) * 0.71875));
            spot.m_Falloff = FalloffOf(light);
            spot.m_Tail = MakeTail(guid, false);
            break;
        }
        case Enlighten::LightType::Point:
        {
            Enlighten::PointLight& point = out.point;
            point = Enlighten::PointLight();
            SetVector(point.m_Position, position, 1.0f);
            SetColour(point.m_Colour, colour);
            point.m_Word = 0;
            point.m_Range = light.range;
            point.m_Falloff = FalloffOf(light);
            point.m_Tail = MakeTail(guid, false);
            break;
        }
        case Enlighten::LightType::Directional:
        {
            Enlighten::DirectionalLight& directional = out.directional;
            directional = Enlighten::DirectionalLight();
            SetVector(directional.m_Direction, direction, 0.0f);
            SetColour(directional.m_Colour, colour);
            directional.m_Word = -1;
            directional.m_Tail = MakeTail(guid, true);
            break;
        }
    }
    return true;
}

Enlighten::LightUpdateRecord MakeLightUpdateRecord(const EnlightenLightDescription& description)
{
    switch (description.type)
    {
        case Enlighten::LightType::Spot: return RecordOf(&description.spot, description.spot.m_Tail);
        case Enlighten::LightType::Directional: return RecordOf(&description.directional, description.directional.m_Tail);
        default: return RecordOf(&description.point, description.point.m_Tail);
    }
}

bool AddLightToEnlighten(const Hash128& guid, const LightRenderData& light, Enlighten::MultithreadCpuUpdateManager* updateManager)
{
    if (updateManager == nullptr)
        return false;
    EnlightenLightDescription description;
    if (!BuildEnlightenLightDescription(guid, light, description))
        return false;
    Enlighten::MultithreadCpuWorker& worker = *updateManager->GetWorker();
    // Without a queue the record may point at the local description, because the light is handed
    // over within this call.
    if (!worker.UsesCommandQueue())
    {
        worker.UpdateLight(MakeLightUpdateRecord(description));
        return true;
    }
    // The commands copy the description, since the local one ends with this function. The falloff
    // table goes along separately because the description holds only a bare pointer to its floats,
    // which keeps nothing alive.
    switch (description.type)
    {
        case Enlighten::LightType::Spot: Enqueue<EnlightenSpotLightCommand>(worker, description.spot, light.falloff.table); break;
        case Enlighten::LightType::Directional: Enqueue<EnlightenDirectionalLightCommand>(worker, description.directional); break;
        default: Enqueue<EnlightenPointLightCommand>(worker, description.point, light.falloff.table); break;
    }
    return true;
}

// The reference is taken while the command is being constructed, so before Enqueue commits it to
// the worker. Directional commands pass no table and count nothing.
EnlightenLightCommand::EnlightenLightCommand(LightFalloffTable* falloff) : m_Falloff(falloff)
{
    if (m_Falloff != nullptr)
        m_Falloff->AddRef();
}

EnlightenLightCommand::~EnlightenLightCommand()
{
    if (m_Falloff != nullptr)
        m_Falloff->Release();
}

void EnlightenLightCommand::Execute(Enlighten::MultithreadCpuWorker*) {}

// The record is built here from the command's own member, not at enqueue time, so its pointer is
// to the copy that lives as long as the command.
void EnlightenSpotLightCommand::Execute(Enlighten::MultithreadCpuWorker* worker) { worker->UpdateLight(RecordOf(&m_Light, m_Light.m_Tail)); }

void EnlightenPointLightCommand::Execute(Enlighten::MultithreadCpuWorker* worker) { worker->UpdateLight(RecordOf(&m_Light, m_Light.m_Tail)); }

void EnlightenDirectionalLightCommand::Execute(Enlighten::MultithreadCpuWorker* worker)
{
    worker->UpdateLight(RecordOf(&m_Light, m_Light.m_Tail));
}
} // namespace morix
