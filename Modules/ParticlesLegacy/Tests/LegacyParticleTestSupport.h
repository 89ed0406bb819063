#pragma once
// What the legacy particle tests share: a time manager whose frames advance by chosen delta
// times, game objects made as code makes them (awakened, active), the generators put back to
// their seeds, and the NumPy models run in a child process with a time limit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticlesLegacy/Emitters/ParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
inline void ReseedLegacyGenerators()
{
    ResetParticleAnimatorRandom();
    ResetEllipsoidEmitterRandom();
    ResetMeshEmitterRandom();
    ResetParticleEmissionRandom();
}

// A float as Python reads it back exactly.
inline std::string FloatText(float value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

inline std::string VectorJson(const Vector3f& v) { return "[" + FloatText(v.x) + "," + FloatText(v.y) + "," + FloatText(v.z) + "]"; }

// Runs one of the fixtures' models with the given arguments and optional input file text, with a
// two-minute limit; the whole standard output (and error) as lines.
inline std::vector<std::string> RunLegacyModel(const char* script, const std::string& arguments, const std::string& input = {})
{
    std::string path;
    std::string command = std::string("timeout 120 /usr/bin/python3 ") + MORIX_LEGACY_PARTICLE_FIXTURES + "/" + script + " " + arguments;
    if (!input.empty())
    {
        char name[] = "/tmp/morix_legacy_particles_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
        {
            EXPECT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
            close(fd);
        }
        path = name;
        command += " " + path;
    }
    const std::string output = CommandOutput(command + " 2>&1");
    if (!path.empty())
        std::remove(path.c_str());
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The particle array against a model's output ("count N", then per particle position, velocity,
// size, rotation, angular velocity, energy, start energy and the four colour bytes): counts and
// colours exactly, the floats within 1e-5 relative with an absolute floor of 1e-5.
inline void ExpectParticlesMatchModel(const ParticleArray& particles, const std::vector<std::string>& lines)
{
    ASSERT_FALSE(lines.empty());
    size_t expectedCount = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "count %zu", &expectedCount), 1) << lines[0];
    ASSERT_EQ(particles.size(), expectedCount);
    ASSERT_EQ(lines.size(), expectedCount + 1);
    for (size_t i = 0; i < expectedCount; ++i)
    {
        std::istringstream values(lines[i + 1]);
        float v[11];
        int color[4];
        for (float& value : v)
            values >> value;
        for (int& c : color)
            values >> c;
        const Particle& p = particles[i];
        const float actual[11] = {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z,
                                  p.size, p.rotation, p.angularVelocity, p.energy, p.startEnergy};
        for (int k = 0; k < 11; ++k)
            ASSERT_NEAR(actual[k], v[k], 1e-5f * std::fmax(1.0f, std::fabs(v[k]))) << "particle " << i << " value " << k;
        ASSERT_EQ((std::vector<int>{p.color.r, p.color.g, p.color.b, p.color.a}), (std::vector<int>{color[0], color[1], color[2], color[3]}))
            << "particle " << i;
    }
}

// A time manager in its slot whose every Update advances by 1 / frames-per-second.
class LegacyParticleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = TimeManagerInstance();
        m_Time = static_cast<TimeManager*>(
            ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        TimeManagerClock clock;
        clock.now = [](void* now) { return *static_cast<double*>(now); };
        clock.userData = &m_Now;
        m_Time->SetClock(clock);
        m_Time->SetCaptureFrameRate(20);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        ReseedLegacyGenerators();
    }
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[i], true))
                DestroyObjectImmediate(object);
        m_Objects.clear();
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }

    // One frame of the given rate; returns its delta time.
    float AdvanceFrame(int framesPerSecond = 20)
    {
        m_Time->SetCaptureFrameRate(framesPerSecond);
        m_Now += 1.0 / framesPerSecond;
        m_Time->Update();
        return m_Time->GetDeltaTime();
    }

    // An active game object with a transform and the named components, awakened as code adds them.
    GameObject& MakeObject(const char* name, const char* component, const char* second = nullptr, const char* third = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", component, second, third, static_cast<const char*>(nullptr));
        m_Objects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    template<class T>
    T& MakeEmitter(const char* className)
    {
        return *MakeObject(className, className).QueryComponent<T>();
    }

    TimeManager* m_Time = nullptr;
    Object* m_Previous = nullptr;
    double m_Now = 0.0;
    std::vector<InstanceID> m_Objects;
};
} // namespace morix::test
