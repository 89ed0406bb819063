// A scene of four networked objects between two processes on 127.0.0.1: this one the server, a
// copy of this test program the client. The views observe a moving transform, a falling
// rigidbody, a legacy animation with three states (stand-ins of the physics and animation
// modules' components, reached through faked module interfaces) and the StateTarget script.
// The server runs 60 frames of 1/60 s on a hand-driven clock with the send rate at 15, so the
// frame update's pass decides when state goes; the client's copies must end on the values the
// server last sent.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kScenePortVariable = "MORIX_SCENE_STATE_PORT";
constexpr const char* kSceneDoneVariable = "MORIX_SCENE_STATE_DONE";
constexpr int kFrames = 60;
constexpr float kSendRate = 15.0f;
const NetworkViewID kMoverView = NetworkViewID::MakeAllocatedID(61);
const NetworkViewID kBodyView = NetworkViewID::MakeAllocatedID(62);
const NetworkViewID kDancerView = NetworkViewID::MakeAllocatedID(63);
const NetworkViewID kScriptView = NetworkViewID::MakeAllocatedID(64);

class Rigidbody : public Component
{
public:
    explicit Rigidbody(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    PhysicsRigidbodyState state{};
};
class Animation : public Component
{
public:
    explicit Animation(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    AnimationStateSyncRecord states[3] = {};
};

void RegisterStandIns()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&Rigidbody::s_TypeRecord, &Component::s_TypeRecord, "Rigidbody", 775381,
                                                       &ProduceObjectOfClass<Rigidbody>, sizeof(Rigidbody), false));
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&Animation::s_TypeRecord, &Component::s_TypeRecord, "Animation", 775382,
                                                       &ProduceObjectOfClass<Animation>, sizeof(Animation), false));
}
test::TestClassRegistration s_StandIns(&RegisterStandIns);

PhysicsModuleInterface MakePhysics()
{
    PhysicsModuleInterface physics;
    physics.GetRigidbodyState = [](Component& body, PhysicsRigidbodyState& out) { out = static_cast<Rigidbody&>(body).state; };
    physics.SetRigidbodyState = [](Component& body, const PhysicsRigidbodyState& state) { static_cast<Rigidbody&>(body).state = state; };
    return physics;
}
const PhysicsModuleInterface kPhysics = MakePhysics();

AnimationNetworkInterface MakeAnimationStates()
{
    AnimationNetworkInterface states;
    states.GetStateCount = [](Component&) { return 3; };
    states.GetStates = [](Component& animation, AnimationStateSyncRecord* records, int32_t count) {
        for (int32_t i = 0; i < count && i < 3; ++i)
            records[i] = static_cast<Animation&>(animation).states[i];
    };
    states.SetStates = [](Component& animation, const AnimationStateSyncRecord* records, int32_t count) {
        for (int32_t i = 0; i < count && i < 3; ++i)
            static_cast<Animation&>(animation).states[i] = records[i];
    };
    return states;
}
const AnimationNetworkInterface kAnimationStates = MakeAnimationStates();

double HandClock(void* userData) { return *static_cast<double*>(userData); }

std::vector<std::string> Words(const std::string& text, char separator = ' ')
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; std::getline(in, word, separator);)
        if (!word.empty())
            words.push_back(word);
    return words;
}

// The count field of a script log entry ("read:Client:<count>:..."), -1 for another entry.
int EntryCount(const std::string& entry)
{
    const std::vector<std::string> fields = Words(entry, ':');
    return fields.size() > 2 ? std::atoi(fields[2].c_str()) : -1;
}

// What the script serialises, without the direction, copy, stamp and sender fields.
std::string ScriptValues(const std::string& entry)
{
    const std::vector<std::string> fields = Words(entry, ':');
    std::string values;
    for (size_t i = 2; i < fields.size() && i < 8; ++i)
        values += fields[i] + ":";
    return values;
}

// The values of the four objects, as the client prints them and the server records them.
struct SceneValues
{
    std::vector<float> transform; // local position, rotation, scale
    std::vector<float> body;      // position, rotation, velocity, angular velocity
    std::vector<float> animation; // per state: enabled, weight, time
    std::string script;
};

std::string Join(const char* name, const std::vector<float>& values)
{
    std::string line = name;
    char text[32];
    for (const float value : values)
    {
        std::snprintf(text, sizeof(text), " %.9g", static_cast<double>(value));
        line += text;
    }
    return line;
}

std::vector<float> Numbers(const std::string& output, const std::string& name)
{
    std::vector<float> numbers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + " ", 0) == 0)
        {
            numbers.clear();
            for (const std::string& word : Words(line.substr(name.size() + 1)))
                numbers.push_back(std::strtof(word.c_str(), nullptr));
        }
    return numbers;
}

class SceneStateProcessTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        m_SavedPhysics = GetPhysicsInterface();
        m_SavedStates = GetAnimationNetworkInterface();
        SetPhysicsInterface(&kPhysics);
        SetAnimationNetworkInterface(&kAnimationStates);
        m_SavedTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        TimeManagerClock clock;
        clock.now = &HandClock;
        clock.userData = &now;
        time->SetClock(clock);
        // Made on the launch clock: the start is taken again on the hand clock, at 0.
        time->ResetTime(false);
        SetGameManagerByIndex(kManagerSlotTimeManager, time);
        manager = test::ProduceForTest<NetworkManager>();
        SetGameManagerByIndex(kManagerSlotNetworkManager, manager);
        manager->sendRate = kSendRate;
    }
    void TearDown() override
    {
        manager->Disconnect(0, true);
        SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
        Object::Delete(manager);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_SavedTime);
        Object::Delete(time);
        SetPhysicsInterface(m_SavedPhysics);
        SetAnimationNetworkInterface(m_SavedStates);
    }

    NetworkView* AddView(GameObject* gameObject, Component* observed, const NetworkViewID& id)
    {
        NetworkView* view = test::ProduceForTest<NetworkView>();
        gameObject->AppendComponentPair(view);
        view->AwakeFromLoad(kAwakeModeDefault);
        view->SetObserved(observed);
        view->SetViewID(id);
        return view;
    }
    // This process's copies of the four objects, the script's last.
    void AddScene(const char* copy)
    {
        const std::string prefix = copy;
        GameObject* mover = Make((prefix + "Mover").c_str());
        mover->QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        AddView(mover, mover->QueryTransform(), kMoverView);
        GameObject* faller = Make((prefix + "Faller").c_str());
        body = test::ProduceForTest<Rigidbody>();
        faller->AppendComponentPair(body);
        AddView(faller, body, kBodyView);
        GameObject* dancer = Make((prefix + "Dancer").c_str());
        animation = test::ProduceForTest<Animation>();
        dancer->AppendComponentPair(animation);
        AddView(dancer, animation, kDancerView);
        GameObject* scripted = Make(copy);
        script = AddScript(scripted, "StateTarget");
        AddView(scripted, script, kScriptView);
        moverTransform = mover->QueryTransform();
    }
    // The server's objects at frame f (t = f / 60 s): the transform moves, turns and grows, the
    // body falls from 10 m tumbling about y, the three states change weight and time and take
    // turns being off, and the script counts the frames.
    void StepScene(int frame)
    {
        const float t = static_cast<float>(frame) / 60.0f;
        moverTransform->SetLocalPosition(Vector3f(0.75f * t, std::sin(3.0f * t), -0.5f * t));
        const float half = 0.6f * t;
        moverTransform->SetLocalRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        moverTransform->SetLocalScale(Vector3f(1.0f + 0.3f * t, 1.0f, 1.0f - 0.2f * t));
        const float g = 9.81f;
        const float spin = 2.0f * t;
        body->state.position = Vector3f(0.1f, 10.0f - 0.5f * g * t * t, -0.2f);
        body->state.rotation = Quaternionf(0.0f, std::sin(spin / 2.0f), 0.0f, std::cos(spin / 2.0f));
        body->state.velocity = Vector3f(0.0f, -g * t, 0.0f);
        body->state.angularVelocity = Vector3f(0.0f, 2.0f, 0.0f);
        for (int k = 0; k < 3; ++k)
        {
            animation->states[k].enabled = (frame / 5 + k) % 3 != 0 ? 1 : 0;
            animation->states[k].weight = 0.25f * static_cast<float>(k) + 0.5f * t;
            animation->states[k].time = t * static_cast<float>(k + 1);
        }
        MonoObject* target = GetOrCreateManagedObject(script);
        int32_t count = frame;
        float speed = 0.5f * static_cast<float>(frame);
        float x = 0.1f * static_cast<float>(frame);
        uint8_t flag = frame % 2;
        test::CallScriptMethod(test::kTestScriptsSlot, "", "StateTarget", "Put",
                               {target, &count, &speed, &x, &flag, NewManagedString(("frame" + std::to_string(frame)).c_str())});
    }
    SceneValues Values() const
    {
        SceneValues values;
        const Vector3f p = moverTransform->GetLocalPosition(), s = moverTransform->GetLocalScale();
        const Quaternionf r = moverTransform->GetLocalRotation();
        values.transform = {p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z};
        const PhysicsRigidbodyState& b = body->state;
        values.body = {b.position.x, b.position.y, b.position.z, b.rotation.x,        b.rotation.y,        b.rotation.z,       b.rotation.w,
                       b.velocity.x, b.velocity.y, b.velocity.z, b.angularVelocity.x, b.angularVelocity.y, b.angularVelocity.z};
        for (const AnimationStateSyncRecord& state : animation->states)
            values.animation.insert(values.animation.end(), {static_cast<float>(state.enabled), state.weight, state.time});
        return values;
    }
    bool Pump(const std::function<bool()>& condition, double seconds = 30.0)
    {
        return test::WaitUntil(
            [&] {
                manager->NetworkUpdate();
                return condition();
            },
            seconds);
    }

    NetworkManager* manager = nullptr;
    TimeManager* time = nullptr;
    double now = 0.0;
    Transform* moverTransform = nullptr;
    Rigidbody* body = nullptr;
    Animation* animation = nullptr;
    MonoBehaviour* script = nullptr;

private:
    const PhysicsModuleInterface* m_SavedPhysics = nullptr;
    const AnimationNetworkInterface* m_SavedStates = nullptr;
    Object* m_SavedTime = nullptr;
};

// Each value of the client's copy against the server's at its last pass, within the kind's
// tolerances: the transform's position, rotation and scale within 0.00001, 0.0001 and 0.00001
// (its delta thresholds), the body within 1e-5, the states within 0.01; the script's fields
// exactly as its last write had them.
TEST_F(SceneStateProcessTest, AClientProcessesCopiesEndOnTheValuesTheServerLastSent)
{
    ASSERT_EQ(manager->InitializeServer(8, 0, false), 0);
    AddScene("Server");
    StepScene(0);
    test::TempFolder folder;
    const std::string done = folder.Path() + "/done";
    test::ChildResult result;
    std::atomic<bool> finished{false};
    std::thread client([&] {
        std::error_code error;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
        result = test::RunProgram(self, {self, "--gtest_also_run_disabled_tests", "--gtest_filter=SceneStateProcessClient.*"},
                                  {{kScenePortVariable, std::to_string(manager->GetInternalPort())}, {kSceneDoneVariable, done}}, {},
                                  std::chrono::minutes(2));
        finished = true;
    });
    struct Joiner
    {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable())
                thread.join();
        }
    } joiner{client};
    ASSERT_TRUE(Pump([&] { return (manager->GetConnectionCount() == 1 && manager->FindPlayer(1) != nullptr) || finished.load(); }, 90.0))
        << "the client joins";
    test::TakeScriptLog();

    // The frames: the scene moves, then the frame update runs the pass when the rate says so.
    SceneValues sent;
    std::string lastWrite;
    uint64_t passes = manager->GetStatePassCount();
    int framesWithPasses = 0, lastPassFrame = 0;
    for (int frame = 1; frame <= kFrames; ++frame)
    {
        StepScene(frame);
        now = static_cast<double>(frame) / 60.0;
        manager->NetworkUpdate();
        if (manager->GetStatePassCount() == passes)
            continue;
        passes = manager->GetStatePassCount();
        ++framesWithPasses;
        lastPassFrame = frame;
        sent = Values();
        for (const std::string& entry : Words(test::TakeScriptLog()))
            if (entry.rfind("write:", 0) == 0)
                lastWrite = entry;
    }
    // 60 frames of 1/60 s at 15 a second: a pass every fourth or fifth frame (the interval is
    // four frames to within the clock's rounding, and the gate's test is strict).
    EXPECT_GE(framesWithPasses, 11);
    EXPECT_LE(framesWithPasses, 16);
    ASSERT_FALSE(lastWrite.empty());
    {
        std::ofstream(done + ".part") << EntryCount(lastWrite);
    }
    std::filesystem::rename(done + ".part", done);
    EXPECT_TRUE(Pump([&] { return finished.load(); }, 90.0));
    client.join();
    ASSERT_EQ(result.exitCode, 0) << result.output;

    struct Row
    {
        const char* name;
        const std::vector<float>& expected;
        std::vector<float> tolerances;
    };
    const std::vector<float> transformTolerances = {1e-5f, 1e-5f, 1e-5f, 1e-4f, 1e-4f, 1e-4f, 1e-4f, 1e-5f, 1e-5f, 1e-5f};
    const Row rows[] = {
        {"transform", sent.transform, transformTolerances},
        {"body", sent.body, std::vector<float>(13, 1e-5f)},
        {"animation", sent.animation, std::vector<float>(9, 0.01f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<float> received = Numbers(result.output, row.name);
        ASSERT_EQ(received.size(), row.expected.size()) << result.output;
        for (size_t i = 0; i < received.size(); ++i)
            EXPECT_NEAR(received[i], row.expected[i], row.tolerances[i]) << "value " << i;
    }
    // The closed forms of the motion at the frame of the last pass.
    const double t = lastPassFrame / 60.0;
    const std::vector<float> transform = Numbers(result.output, "transform"), fallen = Numbers(result.output, "body");
    ASSERT_EQ(transform.size(), 10u);
    ASSERT_EQ(fallen.size(), 13u);
    EXPECT_NEAR(transform[0], 0.75 * t, 1e-5);
    EXPECT_NEAR(transform[1], std::sin(3.0 * t), 1e-5);
    EXPECT_NEAR(transform[4], std::sin(0.6 * t), 1e-4);
    EXPECT_NEAR(fallen[1], 10.0 - 0.5 * 9.81 * t * t, 1e-4);
    EXPECT_NEAR(fallen[8], -9.81 * t, 1e-5);
    std::string scriptLine;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("script ", 0) == 0)
            scriptLine = line.substr(7);
    EXPECT_EQ(scriptLine.rfind("read:Client:", 0), 0u) << result.output;
    EXPECT_EQ(ScriptValues(scriptLine), ScriptValues(lastWrite)) << result.output;
    EXPECT_EQ(EntryCount(lastWrite), lastPassFrame);
    EXPECT_GE(lastPassFrame, kFrames - 5);
}

// The client's part: its copies join the server, and once the done file names the script's last
// count and the script has read it, it prints its four objects' values.
class SceneStateProcessClient : public SceneStateProcessTest
{
};

TEST_F(SceneStateProcessClient, DISABLED_JoinsAndFollows)
{
    const char* port = std::getenv(kScenePortVariable);
    const char* done = std::getenv(kSceneDoneVariable);
    ASSERT_TRUE(port != nullptr && done != nullptr);
    AddScene("Client");
    ASSERT_EQ(manager->ConnectToSingleIP(String("127.0.0.1"), static_cast<uint16_t>(std::atoi(port)), 0, String()), 0);
    std::string lastRead;
    const bool followed = Pump(
        [&] {
            for (const std::string& entry : Words(test::TakeScriptLog()))
                if (entry.rfind("read:", 0) == 0)
                    lastRead = entry;
            if (!std::filesystem::exists(done))
                return false;
            std::ifstream in(done);
            int last = -1;
            in >> last;
            return last >= 0 && EntryCount(lastRead) == last;
        },
        90.0);
    EXPECT_TRUE(followed) << "the script reads the last count";
    const SceneValues values = Values();
    std::printf("%s\n%s\n%s\nscript %s\n", Join("transform", values.transform).c_str(), Join("body", values.body).c_str(),
                Join("animation", values.animation).c_str(), lastRead.c_str());
    std::fflush(stdout);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
