/*
 * Checks the growth rule of AppendToByteArray by its exact capacities, and that
 * AppendToByteArrayOutput, called with the array's address, keeps the bytes in order.
 */
#include "Runtime/ImageCodecs/ByteArrayOutput.h"

#include <gtest/gtest.h>

#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(AppendToByteArray, GrowsToOneAndAHalfTimesOrToWhatIsNeeded)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    ASSERT_TRUE(array.reserve(10));
    const std::vector<uint8_t> bytes(200, 7);
    ASSERT_TRUE(AppendToByteArray(array, bytes.data(), 10));
    // Ten bytes fit the reserved ten exactly, so nothing grows.
    EXPECT_EQ(array.capacity(), 10u);
    ASSERT_TRUE(AppendToByteArray(array, bytes.data(), 1));
    // Eleven bytes are needed; one and a half times 10 is 15, which is enough.
    EXPECT_EQ(array.capacity(), 15u);
    ASSERT_TRUE(AppendToByteArray(array, bytes.data(), 100));
    // One and a half times 15 is only 22, so the capacity becomes exactly the 11 + 100 bytes
    // needed.
    EXPECT_EQ(array.capacity(), 111u);
    EXPECT_EQ(array.size(), 111u);
    // Appending nothing changes nothing.
    ASSERT_TRUE(AppendToByteArray(array, nullptr, 0));
    EXPECT_EQ(array.size(), 111u);
}

TEST(AppendToByteArray, AppendsInOrderBehindWhatIsThere)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {4, 5};
    ASSERT_TRUE(AppendToByteArrayOutput(&array, first, 3));
    ASSERT_TRUE(AppendToByteArrayOutput(&array, second, 2));
    EXPECT_EQ(std::vector<uint8_t>(array.begin(), array.end()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
