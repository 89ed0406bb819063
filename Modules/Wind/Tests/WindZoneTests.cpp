// The wind zones' list: enabling, disabling, deactivating and destroying zones keep the list in
// the order zones became active; the stored form against bytes written by hand.
#include "Modules/Wind/WindZone.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/Wind/WindManager.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<const WindZone*> Listed()
{
    std::vector<const WindZone*> zones;
    WindManager::GetInstance().ForEach([&zones](const WindZone& zone) { zones.push_back(&zone); });
    return zones;
}

WindZone* AddZone(const char* name, GameObject*& gameObject)
{
    gameObject = CreateGameObject(name, "Transform", "WindZone", nullptr);
    return gameObject != nullptr ? gameObject->QueryComponent<WindZone>() : nullptr;
}

TEST(WindZone, TheListKeepsTheOrderZonesBecameActiveIn)
{
    ASSERT_TRUE(Listed().empty());
    GameObject *a = nullptr, *b = nullptr, *c = nullptr;
    WindZone* first = AddZone("A", a);
    WindZone* second = AddZone("B", b);
    WindZone* third = AddZone("C", c);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Listed(), (std::vector<const WindZone*>{first, second, third}));
    // Disabling unlinks; enabling again appends at the end.
    first->SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<const WindZone*>{second, third}));
    first->SetEnabled(true);
    EXPECT_EQ(Listed(), (std::vector<const WindZone*>{second, third, first}));
    // Deactivating the game object unlinks; activating appends.
    b->SetActive(false);
    EXPECT_EQ(Listed(), (std::vector<const WindZone*>{third, first}));
    EXPECT_FALSE(second->IsInWindList());
    b->SetActive(true);
    EXPECT_EQ(Listed(), (std::vector<const WindZone*>{third, first, second}));
    // Destroying unlinks.
    DestroyObjectImmediate(c);
    EXPECT_EQ(Listed(), (std::vector<const WindZone*>{first, second}));
    DestroyObjectImmediate(a);
    DestroyObjectImmediate(b);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(WindManager::GetInstance().Count(), 0u);
}

TEST(WindZone, TheStoredFormReadsTheBytesByHand)
{
    GameObject* gameObject = nullptr;
    WindZone* zone = AddZone("Stored", gameObject);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->m_Radius, 20.0f);
    EXPECT_EQ(zone->m_WindPulseFrequency, 0.01f);
    test::HandWrittenBytes bytes;
    // Behaviour: the game object reference and the enabled byte, aligned; then the six fields.
    bytes.Reference(0, 0).UInt8(1).Align().Int32(1).Float(7.5f).Float(2.0f).Float(0.25f).Float(0.0f).Float(3.0f);
    const dynamic_array<uint8_t> stored = bytes.ToArray();
    ASSERT_EQ(test::ReadObjectBytes(stored, *zone), bytes.Size());
    EXPECT_EQ(zone->m_Mode, 1);
    EXPECT_EQ(zone->m_Radius, 7.5f);
    EXPECT_EQ(zone->m_WindMain, 2.0f);
    EXPECT_EQ(zone->m_WindTurbulence, 0.25f);
    EXPECT_EQ(zone->m_WindPulseMagnitude, 0.0f);
    EXPECT_EQ(zone->m_WindPulseFrequency, 3.0f);
    zone->Reset();
    EXPECT_EQ(zone->m_Mode, 0);
    EXPECT_EQ(zone->m_WindMain, 1.0f);
    DestroyObjectImmediate(gameObject);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
