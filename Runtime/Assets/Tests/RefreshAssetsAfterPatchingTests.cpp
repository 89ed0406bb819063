// The refresh after bundle patching wakes the loaded objects of its classes again with mode 0,
// and no others.
#include "Runtime/Assets/RefreshAssetsAfterPatching.h"

#include <gtest/gtest.h>

#include "Runtime/Assets/Tests/Fixtures/LoadingTestClasses.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(RefreshAssetsAfterPatching, WakesTheObjectsOfItsClassesOnly)
{
    test::LoadingTestRecords::Clear();
    Object* texture = test::MakeLoadingTestObject<test::LoadingTestGuiTexture>("texture");
    Object* asset = test::MakeLoadingTestObject<test::LoadingTestAsset>("asset");
    test::LoadingTestRecords::Clear();

    RefreshAssetsAfterPatching();
    EXPECT_EQ(test::LoadingTestRecords::AwakeningsOf(texture->GetInstanceID()), 1);
    EXPECT_EQ(test::LoadingTestRecords::AwakeningsOf(asset->GetInstanceID()), 0);

    DeleteObjectByInstanceID(texture->GetInstanceID(), false);
    DeleteObjectByInstanceID(asset->GetInstanceID(), false);
    test::LoadingTestRecords::Clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
