/*
 * Exercises MatrixStack through its public calls: a new stack has depth 1 and holds the identity,
 * pushes stop at depth 16, and a pop at depth 1 changes nothing. Each test builds its own stack,
 * and those that provoke a refusal open a LogCapture first so that the logged errors can be
 * counted. Translations along x serve as markers, because one number then tells which matrix a
 * slot holds.
 */
#include "Runtime/Rendering/Camera/MatrixStack.h"

#include <gtest/gtest.h>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    return m;
}

TEST(MatrixStack, NewStackHoldsTheIdentityAndRefusesToPop)
{
    test::LogCapture capture;
    MatrixStack stack;
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(stack.GetTop(), Matrix4x4f::Identity());
    stack.Pop();
    EXPECT_EQ(stack.GetDepth(), 1);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "Matrix stack empty");
    EXPECT_EQ(capture.Records()[0].mode, kLogModeError);
}

TEST(MatrixStack, SixteenthPushIsRefused)
{
    test::LogCapture capture;
    MatrixStack stack;
    stack.SetTop(Translation(3.0f));
    // The new stack already counts as depth 1, so 15 pushes reach 16 without a message and the
    // next one is the first refused.
    for (int i = 0; i < 15; ++i)
        stack.Push();
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_TRUE(capture.Records().empty());
    EXPECT_EQ(stack.GetTop(), Translation(3.0f));
    stack.Push();
    stack.PushWith(Translation(9.0f));
    EXPECT_EQ(stack.GetDepth(), 16);
    EXPECT_EQ(stack.GetTop(), Translation(3.0f));
    ASSERT_EQ(capture.Messages(), (std::vector<std::string>{"Matrix stack full depth reached", "Matrix stack full depth reached"}));
}

TEST(MatrixStack, PushWithStoresIntoTheTopSoPopRestoresIt)
{
    MatrixStack stack;
    // PushWith writes the matrix into slot 0 as well as the new top. The later Pop therefore
    // uncovers 5, not the identity that slot 0 held before.
    stack.PushWith(Translation(5.0f));
    EXPECT_EQ(stack.GetDepth(), 2);
    EXPECT_EQ(stack.GetAt(0), Translation(5.0f));
    stack.SetTop(Translation(7.0f));
    stack.Pop();
    EXPECT_EQ(stack.GetTop(), Translation(5.0f));
}

TEST(MatrixStack, PushDuplicatesAndPopReturnsToThePreviousTop)
{
    MatrixStack stack;
    stack.SetTop(Translation(1.0f));
    stack.Push();
    // Only the pushed copy becomes 1 + 2 = 3; the slot below keeps 1 for the Pop to uncover.
    stack.MultiplyTop(Translation(2.0f));
    EXPECT_EQ(stack.GetTop(), Translation(3.0f));
    stack.LoadIdentity();
    EXPECT_EQ(stack.GetTop(), Matrix4x4f::Identity());
    stack.Pop();
    EXPECT_EQ(stack.GetTop(), Translation(1.0f));
    stack.Reset();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(stack.GetTop(), Matrix4x4f::Identity());
}

TEST(MatrixStack, MultiplyTopPutsTheMatrixOnTheRight)
{
    MatrixStack stack;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    stack.MultiplyTop(scale);
    EXPECT_EQ(stack.GetTop(), scale);
    stack.MultiplyTop(Translation(1.0f));
    // scale * translate: the translation is scaled.
    EXPECT_EQ(stack.GetTop().GetPosition(), Vector3f(2.0f, 0.0f, 0.0f));
}

TEST(MatrixStack, GetAtOutsideTheSlotsIsLoggedAndAnswersTheTop)
{
    test::LogCapture capture;
    MatrixStack stack;
    stack.SetTop(Translation(4.0f));
    // Slots run from 0 to 15, so 16 and -1 are the nearest wrong indices on either side.
    EXPECT_EQ(stack.GetAt(16), Translation(4.0f));
    EXPECT_EQ(stack.GetAt(-1), Translation(4.0f));
    EXPECT_EQ(capture.Records().size(), 2u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
