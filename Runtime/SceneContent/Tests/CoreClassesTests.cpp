/*
 * Checks the type records of the core scene classes against a table, then has two concrete
 * factories produce real objects. The table is used in both directions: from a record to its
 * fields, and from an ID or name back to the same record. The registry lookups work only if the
 * classes were registered before the tests run.
 */
#include "Runtime/SceneContent/GameObjects/CoreClasses.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/EditorExtension.h"
#include "Runtime/SceneContent/GameObjects/GameManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(CoreClasses, RegistersEveryClassWithItsIdBaseAndFactory)
{
    struct Case
    {
        const TypeRecord* record;
        const char* name;
        int32_t classID;
        const TypeRecord* base;
        bool isAbstract;
    };
    const Case cases[] = {
        {EditorExtension::GetStaticTypeRecord(), "EditorExtension", 18, Object::GetStaticTypeRecord(), true},
        {Component::GetStaticTypeRecord(), "Component", 2, EditorExtension::GetStaticTypeRecord(), false},
        {Behaviour::GetStaticTypeRecord(), "Behaviour", 8, Component::GetStaticTypeRecord(), true},
        {NamedObject::GetStaticTypeRecord(), "NamedObject", 130, EditorExtension::GetStaticTypeRecord(), true},
        {GameManager::GetStaticTypeRecord(), "GameManager", 9, Object::GetStaticTypeRecord(), true},
        {LevelGameManager::GetStaticTypeRecord(), "LevelGameManager", 3, GameManager::GetStaticTypeRecord(), true},
        {GlobalGameManager::GetStaticTypeRecord(), "GlobalGameManager", 6, GameManager::GetStaticTypeRecord(), true},
        {GameObject::GetStaticTypeRecord(), "GameObject", 1, EditorExtension::GetStaticTypeRecord(), false},
        {Transform::GetStaticTypeRecord(), "Transform", 4, Component::GetStaticTypeRecord(), false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // Both lookups are compared by address, so a second record with equal contents would fail.
        EXPECT_EQ(FindTypeByClassID(entry.classID), entry.record);
        EXPECT_EQ(FindTypeByName(entry.name), entry.record);
        EXPECT_STREQ(entry.record->module, "Core");
        EXPECT_EQ(entry.record->base, entry.base);
        EXPECT_EQ(entry.record->isAbstract != 0, entry.isAbstract);
        // A factory exists exactly when the class is concrete: Component has one, while Behaviour
        // must have a null pointer.
        EXPECT_EQ(entry.record->factory != nullptr, !entry.isAbstract);
        EXPECT_TRUE(entry.record->IsDerivedFrom(entry.base));
        // Component, with ID 2, is the only class here that has a namespace. The others must hold
        // an empty string and not null, since EXPECT_STREQ tells the two apart.
        EXPECT_STREQ(entry.record->classNamespace, entry.classID == 2 ? "Morix" : "");
    }
}

TEST(CoreClasses, FactoriesMakeObjectsOfTheirClass)
{
    for (const TypeRecord* type : {Component::GetStaticTypeRecord(), GameObject::GetStaticTypeRecord()})
    {
        SCOPED_TRACE(type->className);
        Object* object = ProduceObject(nullptr, type, 0, kMemBaseObject, CreationMode::kRegister);
        // Fatal on failure, because the lines below read through the pointer.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetTypeRecord(), type);
        EXPECT_EQ(object->GetMemoryLabel(), kMemBaseObject);
        // A multiple of 16 has its low four bits clear: an address ending in hex 40 passes, one
        // ending in 48 fails.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
        Object::Delete(object);
    }
}

TEST(CoreClasses, ActiveGameObjectListsLiveWithTheClass) { ASSERT_NE(GetActiveGameObjectLists(), nullptr); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix
