// A camera's image-filter lists: the opaque and final lists, kind order, component order on the
// game object for equal kinds, one entry per component and callback, removal.
#include "Runtime/Rendering/BuiltinLoop/ImageFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The bodies do nothing because the lists are tested without running a filter. What matters is
// that the two functions have different addresses, since the callback is part of an entry's
// identity.
void FilterA(Object*, Object*, Object*) {}
void FilterB(Object*, Object*, Object*) {}

class ImageFiltersTest : public testing::Test
{
protected:
    // The component names fix the indices used by At: Transform is 0, MeshFilter 1 and
    // MeshRenderer 2. The nullptr ends the variable argument list and must stay last.
    void SetUp() override { m_GameObject = CreateGameObject("filtered", "Transform", "MeshFilter", "MeshRenderer", nullptr); }
    void TearDown() override { DestroyObjectImmediate(m_GameObject); }

    // The game object's component at the index.
    Object* At(int index) { return m_GameObject->GetComponentPtrAtIndex(index); }
    static ImageFilter Filter(Object* component, ImageFilterKind kind, ImageFilterCallback callback = &FilterA)
    {
        ImageFilter filter;
        filter.component = component;
        filter.callback = callback;
        filter.kind = kind;
        return filter;
    }
    // Reduces a list to its component pointers in list order, so one comparison checks both
    // membership and order.
    static std::vector<Object*> Components(const dynamic_array<ImageFilter>& list)
    {
        std::vector<Object*> out;
        for (const ImageFilter& filter : list)
            out.push_back(filter.component);
        return out;
    }

    GameObject* m_GameObject = nullptr;
    ImageFilters m_Filters;
};

TEST_F(ImageFiltersTest, OpaqueFiltersGoToTheirOwnListAndKindsKeepTheirOrder)
{
    m_Filters.Add(Filter(At(0), kImageFilterAfterScale));
    m_Filters.Add(Filter(At(1), kImageFilterOpaque));
    m_Filters.Add(Filter(At(2), kImageFilterDefault));
    EXPECT_EQ(Components(m_Filters.GetOpaque()), (std::vector<Object*>{At(1)}));
    // The default kind goes before the after-scale one added earlier.
    EXPECT_EQ(Components(m_Filters.GetFinal()), (std::vector<Object*>{At(2), At(0)}));
    EXPECT_FALSE(m_Filters.IsEmpty());
}

TEST_F(ImageFiltersTest, EqualKindsFollowTheComponentOrderWhateverTheOrderOfAdding)
{
    struct Case
    {
        std::vector<int> added;
    };
    for (const Case& c : {Case{{2, 1}}, Case{{1, 2}}, Case{{2, 0, 1}}, Case{{0, 2, 1}}})
    {
        // Each case gets its own empty lists; the fixture's m_Filters would carry entries from one
        // case into the next.
        ImageFilters filters;
        for (int index : c.added)
            filters.Add(Filter(At(index), kImageFilterDefault));
        // The expected list is built by walking the indices upwards and keeping those that were
        // added, so {2, 1} expects components 1 and 2, and {2, 0, 1} expects 0, 1 and 2.
        std::vector<Object*> expected;
        for (int index = 0; index < 3; ++index)
            if (std::find(c.added.begin(), c.added.end(), index) != c.added.end())
                expected.push_back(At(index));
        EXPECT_EQ(Components(filters.GetFinal()), expected) << c.added.size() << " added, first " << c.added[0];
    }
}

TEST_F(ImageFiltersTest, AddingAgainReplacesTheEntryOfTheSameComponentAndCallback)
{
    m_Filters.Add(Filter(At(1), kImageFilterDefault));
    m_Filters.Add(Filter(At(1), kImageFilterDefault, &FilterB));
    // Same component and callback as the first entry but another kind, so the entry leaves the
    // final list and moves to the opaque one. FilterB's entry differs in its callback and is
    // untouched.
    m_Filters.Add(Filter(At(1), kImageFilterOpaque));
    EXPECT_EQ(Components(m_Filters.GetOpaque()), (std::vector<Object*>{At(1)}));
    ASSERT_EQ(m_Filters.GetFinal().size(), 1u) << "only the other callback stays in the final list";
    EXPECT_EQ(m_Filters.GetFinal()[0].callback, &FilterB);

    // Remove is given no kind, so it has to find the entry in whichever list holds it: here the
    // opaque one, and the final one for FilterB below.
    m_Filters.Remove(At(1), &FilterA);
    EXPECT_TRUE(m_Filters.GetOpaque().empty());
    EXPECT_EQ(m_Filters.GetFinal().size(), 1u);
    m_Filters.Remove(At(1), &FilterB);
    EXPECT_TRUE(m_Filters.IsEmpty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
