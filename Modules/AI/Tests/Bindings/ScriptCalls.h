#pragma once
// Calls of the navigation test scripts (NavMeshQueryScripts of Morix.AITestScripts.dll) with
// their arguments kept alive for the call, and their answers split into words and numbers.

#include <cstdlib>
#include <deque>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"

namespace morix::test
{
// Reset project navigation settings of the test's own in the manager slot while it lives. The
// costs the test sets stay in them: their hand-over to the player's crowd is held back, so that
// no later test finds the crowd's filter changed.
class ScopedProjectSettings
{
public:
    ScopedProjectSettings() : m_Previous(GetGameManagerByIndexUnchecked(kManagerSlotNavMeshProjectSettings))
    {
        SetNavMeshAreaCostSinkForTests([](int32_t, float) {});
        Object* made = ProduceObject(nullptr, NavMeshProjectSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Settings = static_cast<NavMeshProjectSettings*>(made);
        m_Settings->Reset();
        SetGameManagerByIndex(kManagerSlotNavMeshProjectSettings, m_Settings);
    }
    ~ScopedProjectSettings()
    {
        SetGameManagerByIndex(kManagerSlotNavMeshProjectSettings, m_Previous);
        Object::Delete(m_Settings);
        SetNavMeshAreaCostSinkForTests(nullptr);
    }
    ScopedProjectSettings(const ScopedProjectSettings&) = delete;
    ScopedProjectSettings& operator=(const ScopedProjectSettings&) = delete;

    NavMeshProjectSettings& operator*() const { return *m_Settings; }
    NavMeshProjectSettings* operator->() const { return m_Settings; }

private:
    Object* m_Previous;
    NavMeshProjectSettings* m_Settings = nullptr;
};

class ScriptArguments
{
public:
    ScriptArguments& F(float value)
    {
        m_Floats.push_back(value);
        m_Pointers.push_back(&m_Floats.back());
        return *this;
    }
    ScriptArguments& V(const Vector3f& v) { return F(v.x).F(v.y).F(v.z); }
    ScriptArguments& I(int32_t value)
    {
        m_Ints.push_back(value);
        m_Pointers.push_back(&m_Ints.back());
        return *this;
    }
    ScriptArguments& O(void* object)
    {
        m_Pointers.push_back(object);
        return *this;
    }
    const std::vector<void*>& Pointers() const { return m_Pointers; }

private:
    std::deque<float> m_Floats;
    std::deque<int32_t> m_Ints;
    std::vector<void*> m_Pointers;
};

inline std::string QueryScript(const char* method, const ScriptArguments& arguments = ScriptArguments())
{
    return ResultText(CallScriptMethod(kAITestScriptsSlot, "", "NavMeshQueryScripts", method, arguments.Pointers()));
}

inline std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Every piece between separators, the empty ones included.
inline std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces(1);
    for (char c : text)
        if (c == separator)
            pieces.emplace_back();
        else
            pieces.back() += c;
    return pieces;
}

// A script's float in round-trip form ("Infinity" included) as the float it printed.
inline float ScriptFloat(const std::string& word)
{
    if (word == "Infinity")
        return std::numeric_limits<float>::infinity();
    if (word == "-Infinity")
        return -std::numeric_limits<float>::infinity();
    return std::strtof(word.c_str(), nullptr);
}

// "found px py pz nx ny nz distance mask hit" as the scripts print a hit query.
struct ScriptHit
{
    bool found = false;
    NavMeshQueryHit hit{};
};

inline ScriptHit ParseScriptHit(const std::string& text)
{
    const std::vector<std::string> w = Words(text);
    ScriptHit out;
    EXPECT_EQ(w.size(), 10u) << text;
    if (w.size() != 10u)
        return out;
    out.found = w[0] == "1";
    out.hit.position = Vector3f(ScriptFloat(w[1]), ScriptFloat(w[2]), ScriptFloat(w[3]));
    out.hit.normal = Vector3f(ScriptFloat(w[4]), ScriptFloat(w[5]), ScriptFloat(w[6]));
    out.hit.distance = ScriptFloat(w[7]);
    out.hit.mask = uint32_t(std::stoll(w[8]));
    out.hit.hit = std::stoi(w[9]);
    return out;
}

// The same record, word for word, exactly.
inline void ExpectSameHit(const ScriptHit& script, bool found, const NavMeshQueryHit& native, const std::string& label)
{
    EXPECT_EQ(script.found, found) << label;
    EXPECT_EQ(script.hit.position, native.position) << label;
    EXPECT_EQ(script.hit.normal, native.normal) << label;
    EXPECT_EQ(script.hit.distance, native.distance) << label;
    EXPECT_EQ(script.hit.mask, native.mask) << label;
    EXPECT_EQ(script.hit.hit, native.hit) << label;
}

// "found status count x y z ..." of the path scripts: the corners as points.
struct ScriptPath
{
    bool found = false;
    int status = -1;
    std::vector<Vector3f> corners;
};

inline ScriptPath ParseScriptPath(const std::string& text)
{
    const std::vector<std::string> w = Words(text);
    ScriptPath out;
    if (w.size() < 3)
    {
        ADD_FAILURE() << text;
        return out;
    }
    out.found = w[0] == "1";
    out.status = std::stoi(w[1]);
    const size_t count = size_t(std::stoul(w[2]));
    EXPECT_EQ(w.size(), 3 + 3 * count) << text;
    for (size_t i = 0; i < count && 5 + 3 * i < w.size(); ++i)
        out.corners.emplace_back(ScriptFloat(w[3 + 3 * i]), ScriptFloat(w[4 + 3 * i]), ScriptFloat(w[5 + 3 * i]));
    return out;
}
} // namespace morix::test
