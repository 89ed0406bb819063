#pragma once
// What the text module's tests share: fonts made and deleted with the test, a time manager
// whose rendered-frame count the test sets (the stamp of glyph lookups), and the Python
// fixtures run with a time limit.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix::test
{
// A font made by the class factory as the object store makes one (no reset), deleted with the
// scope.
class MadeFont
{
public:
    explicit MadeFont(bool reset = true) : font(ProduceForTest<Font>())
    {
        if (reset)
            font->Reset();
    }
    ~MadeFont() { Object::Delete(font); }
    MadeFont(const MadeFont&) = delete;
    MadeFont& operator=(const MadeFont&) = delete;

    Font* operator->() const { return font; }
    Font& operator*() const { return *font; }
    FontRecord& Record() const { return font->GetRecord(); }

    Font* font;
};

// A time manager in its slot, frozen, whose rendered-frame count the test moves; the slot's
// manager from before comes back with the scope.
class ScopedRenderedFrames
{
public:
    ScopedRenderedFrames()
    {
        m_Previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = ProduceForTest<TimeManager>();
        m_Time->Reset();
        m_Time->SetTimeFrozen(true);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
    }
    ~ScopedRenderedFrames()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    ScopedRenderedFrames(const ScopedRenderedFrames&) = delete;
    ScopedRenderedFrames& operator=(const ScopedRenderedFrames&) = delete;

    // Moves the count forward to frame (a frozen update counts frames and nothing else).
    void AdvanceTo(int32_t frame)
    {
        while (m_Time->GetRenderedFrameCount() < frame)
            m_Time->Update();
    }
    int32_t Frame() const { return m_Time->GetRenderedFrameCount(); }

private:
    Object* m_Previous;
    TimeManager* m_Time;
};

// The built-in resource table filled, with the objects a test gives the built-in IDs of
// "Font.shader" and "Arial.ttf" (the text module's built-in resources) in memory; undone with the
// scope.
class BuiltinTextResources
{
public:
    BuiltinTextResources()
    {
        m_MadeStore = GetObjectStorePtr() == nullptr;
        if (m_MadeStore)
            CreateObjectStore();
        GetBuiltinResourceTable()->Initialize();
    }
    ~BuiltinTextResources()
    {
        for (Object* object : m_Made)
            Object::Delete(object);
        GetBuiltinResourceTable()->UnloadAll();
        if (m_MadeStore)
            DestroyObjectStore();
    }
    BuiltinTextResources(const BuiltinTextResources&) = delete;
    BuiltinTextResources& operator=(const BuiltinTextResources&) = delete;

    // An object of class T under the built-in ID of name, registered and reset.
    template<class T>
    T* Make(const char* name)
    {
        const InstanceID id = GetBuiltinResourceTable()->FindInstanceID(T::GetStaticTypeRecord(), String(name));
        EXPECT_NE(id, 0) << name;
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), id, kMemBaseObject, CreationMode::kRegister));
        object->Reset();
        m_Made.push_back(object);
        return object;
    }

    // The font shader: a run-time form whose one declared property is the texture "_MainTex",
    // under the built-in ID of "Font.shader".
    Shader* MakeFontShader()
    {
        Shader* shader = Make<Shader>("Font.shader");
        shader->SetName("GUI/Text Shader");
        ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
        runtime->AddSubShader(MORIX_NEW(SubShader, kMemShader));
        ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
        defaults->SetTextureDefault(TexturePropertyIds(FastPropertyName("_MainTex").GetId()));
        runtime->SetDefaultProperties(defaults);
        defaults->Release();
        runtime->CollectStateProperties();
        shader->SetRuntime(runtime, true);
        return shader;
    }

private:
    bool m_MadeStore = false;
    std::vector<Object*> m_Made;
};

// Debian's Python (SystemPython.h) running one of the module's fixtures (MORIX_TEXT_FIXTURES) with its
// arguments, standard error with the output; a run past two minutes fails the test.
inline ChildResult RunTextFixture(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {std::string(MORIX_TEXT_FIXTURES) + "/" + script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunSystemPython(command, {}, {}, std::chrono::minutes(2));
}
} // namespace morix::test
