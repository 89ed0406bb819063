// MorixEngine.SortingLayer and MorixEngine.Rendering.SortingGroup from C# scripts
// (SortingScripts.cs): the conversions over the project's list (a null name is the empty name,
// an index passed as an ID is not valid, nothing throws), a group driven by its properties, and
// every member of a destroyed group throwing NullReferenceException without a message.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SortingBindingsTest : public test::ObjectModelBindingTest
{
protected:
    template<class... Arguments>
    static std::string Sorting(const char* method, Arguments... arguments)
    {
        return ScriptOf("SortingScripts", method, arguments...);
    }
};

TEST_F(SortingBindingsTest, LayerConversionsAnswerFromTheListAndNeverThrow)
{
    int32_t id = 0;
    EXPECT_EQ(Sorting("Layer", &id, S("Default")), "True 0 Default 0 0");
    EXPECT_EQ(Sorting("Layer", &id, static_cast<MonoObject*>(nullptr)), "True 0 Default 0 0") << "a null name is the empty name";
    id = 1;
    EXPECT_EQ(Sorting("Layer", &id, S("NoSuchLayer")), "False 0 <unknown layer> 0 0") << "an index is no unique ID";
    EXPECT_EQ(Sorting("Layers"), "0,");
}

TEST_F(SortingBindingsTest, AGroupIsDrivenByItsProperties)
{
    bool ownsManager = false;
    if (GetSortingGroupManagerPtr() == nullptr)
    {
        CreateSortingGroupManager();
        ownsManager = true;
    }
    {
        GameObject* gameObject = Make("Group");
        auto* group = static_cast<SortingGroup*>(AddComponent(*gameObject, SortingGroup::GetStaticTypeRecord()));
        int32_t order = 70000;
        test::LogCapture log;
        EXPECT_EQ(Sorting("Drive", M(group), &order, S("Unknown")), "4464 Default 0 1048575 0 " + std::to_string(group->GetIndex()));
        EXPECT_TRUE(log.Messages().empty()) << "an unknown name moves the group to the default layer silently";
        EXPECT_NE(group->GetIndex(), kSortingGroupNone);

        MonoObject* managed = M(group);
        DestroyObjectImmediate(gameObject);
        const std::string thrown = "System.NullReferenceException|";
        std::string expected;
        for (int i = 0; i < 9; ++i)
            expected += thrown + "\n";
        std::string each = Sorting("Each", managed);
        for (size_t at = each.find('\r'); at != std::string::npos; at = each.find('\r'))
            each.erase(at, 1);
        EXPECT_EQ(each, expected);
    }
    if (ownsManager)
        DestroySortingGroupManager();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
