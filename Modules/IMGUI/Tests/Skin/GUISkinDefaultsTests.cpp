// The GUI's default font chain, the built-in skin table and the suspend callbacks, in a player
// runtime whose built-in resources hold no font and no skin.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Font* MakeFont()
{
    return static_cast<Font*>(ProduceObject(Font::GetStaticTypeRecord(), Font::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

size_t CountOf(const test::LogCapture& log, const std::string& text)
{
    const std::vector<std::string> messages = log.Messages();
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), text));
}

TEST(GUIDefaultFont, TheStyleFontThenTheScriptDefaultThenTheBuiltinOne)
{
    Font* own = MakeFont();
    Font* chosen = MakeFont();
    GUIStyle style;
    style.m_Font = own->GetInstanceID();
    SetGUIDefaultFont(chosen);
    EXPECT_EQ(GetGUIStyleCurrentFont(style), own);
    style.m_Font = 0;
    EXPECT_EQ(GetGUIStyleCurrentFont(style), chosen);
    // A destroyed style font is skipped silently.
    style.m_Font = own->GetInstanceID();
    Object::Delete(own);
    EXPECT_EQ(GetGUIStyleCurrentFont(style), chosen);

    test::LogCapture log;
    Object::Delete(chosen);
    EXPECT_EQ(GetGUIStyleCurrentFont(style), nullptr);
    SetGUIDefaultFont(nullptr);
    EXPECT_EQ(GetGUIDefaultFont(), nullptr);
    EXPECT_EQ(GetGUIStyleCurrentFont(style), nullptr);
    EXPECT_EQ(GetGUIBuiltinDefaultFont(), nullptr);
    // Nothing remembers the failure: each call looks again and says so again.
    EXPECT_EQ(CountOf(log, "Couldn't load default font or font material!"), 3u);
    for (const test::CapturedRecord& record : log.Records())
    {
        if (record.message == "Couldn't load default font or font material!")
        {
            EXPECT_EQ(record.mode & kLogModeError, 0) << "a plain message, not an error";
        }
    }
}

TEST(GUIBuiltinSkin, AnyIndexLooksUpEntryZeroAndOnlyZeroToTwoNameEntries)
{
    test::LogCapture log;
    for (int32_t index : {0, 1, 2, 3, -1})
        EXPECT_EQ(GetGUIBuiltinSkin(index), nullptr) << index;
    // A missing skin is reported by the scripting side, not here.
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("skin"), std::string::npos) << message;
}

TEST(GUISuspendCallbacks, JoinTheirListsSuspendAndResumeAndLeaveAFreshSharedState)
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    // The GUI manager of the running player registered them already; a second pair is added.
    const uint32_t suspendCount = callbacks.crashHandlerEvent.GetCount();
    const uint32_t resumeCount = callbacks.guiSkinEvent.GetCount();
    RegisterGUISuspendCallbacks();
    EXPECT_EQ(callbacks.crashHandlerEvent.GetCount(), suspendCount + 1);
    EXPECT_EQ(callbacks.guiSkinEvent.GetCount(), resumeCount + 1);
    EXPECT_TRUE(callbacks.crashHandlerEvent.Contains(&SuspendGUI));
    EXPECT_TRUE(callbacks.guiSkinEvent.Contains(&ResumeGUI));

    callbacks.crashHandlerEvent.Invoke();
    EXPECT_EQ(GetSharedGUIState().suspended, 1);
    callbacks.guiSkinEvent.Invoke();
    EXPECT_EQ(GetSharedGUIState().suspended, 0);

    GetSharedGUIState().hotControl = 77;
    UnregisterGUISuspendCallbacks();
    EXPECT_EQ(callbacks.crashHandlerEvent.GetCount(), suspendCount);
    EXPECT_EQ(callbacks.guiSkinEvent.GetCount(), resumeCount);
    EXPECT_EQ(GetSharedGUIState().hotControl, 0) << "a fresh shared state";
    // The suspend callback makes the shared state when there is none.
    DestroySharedGUIState();
    SuspendGUI();
    EXPECT_EQ(GetSharedGUIState().suspended, 1);
    ResumeGUI();
}

void Unrelated() {}

TEST(GUISuspendCallbacks, AFullListRefusesWithTheMessage)
{
    CallbackList<void()>& list = GetEngineCallbacks().crashHandlerEvent;
    const uint32_t start = list.GetCount();
    for (uint32_t i = start; i < CallbackListBase::kSlotCount; ++i)
        list.Register(&Unrelated);
    test::LogCapture log;
    const uint32_t resumeCount = GetEngineCallbacks().guiSkinEvent.GetCount();
    RegisterGUISuspendCallbacks();
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(list.GetCount(), CallbackListBase::kSlotCount);
    // Unregistering removes the resume entry; the suspend list, which holds no extra entry of
    // its own, loses only its first suspend entry (the player's), which is put back.
    UnregisterGUISuspendCallbacks();
    EXPECT_EQ(GetEngineCallbacks().guiSkinEvent.GetCount(), resumeCount);
    while (list.Unregister(&Unrelated))
    {
    }
    if (list.GetCount() < start)
        list.Register(&SuspendGUI);
    EXPECT_EQ(list.GetCount(), start);
}
// With neither callback registered, unregistering takes nothing else from the two lists (an
// unrelated entry stays where it was) and still frees the shared state.
TEST(GUISuspendCallbacks, UnregisteringAbsentEntriesLeavesTheListsAndStillFreesTheSharedState)
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    // The running player's pair goes first.
    UnregisterGUISuspendCallbacks();
    ASSERT_FALSE(callbacks.crashHandlerEvent.Contains(&SuspendGUI));
    ASSERT_FALSE(callbacks.guiSkinEvent.Contains(&ResumeGUI));
    callbacks.crashHandlerEvent.Register(&Unrelated);
    callbacks.guiSkinEvent.Register(&Unrelated);
    const uint32_t suspendCount = callbacks.crashHandlerEvent.GetCount();
    const uint32_t resumeCount = callbacks.guiSkinEvent.GetCount();
    GetSharedGUIState().hotControl = 55;
    UnregisterGUISuspendCallbacks();
    EXPECT_EQ(callbacks.crashHandlerEvent.GetCount(), suspendCount);
    EXPECT_EQ(callbacks.guiSkinEvent.GetCount(), resumeCount);
    EXPECT_TRUE(callbacks.crashHandlerEvent.Contains(&Unrelated));
    EXPECT_TRUE(callbacks.guiSkinEvent.Contains(&Unrelated));
    EXPECT_EQ(GetSharedGUIState().hotControl, 0) << "the shared state was freed and made afresh";
    callbacks.crashHandlerEvent.Unregister(&Unrelated);
    callbacks.guiSkinEvent.Unregister(&Unrelated);
    RegisterGUISuspendCallbacks();
    EXPECT_TRUE(callbacks.crashHandlerEvent.Contains(&SuspendGUI));
    EXPECT_TRUE(callbacks.guiSkinEvent.Contains(&ResumeGUI));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
