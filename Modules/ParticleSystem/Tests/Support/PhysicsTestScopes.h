#pragma once
// Scopes for the tests that run particles against the physics worlds: the physics manager the
// player loads with its scene, and the two worlds' module interfaces replaced by tables of the
// test's own. Each undoes itself at its end, also when an assertion leaves the test early.

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix::test
{
// The physics manager made by its class name and set in its empty slot while it lives. Made() is
// false when the class is missing or a manager is already set (the slot is then left alone).
class ScopedPhysicsManager
{
public:
    ScopedPhysicsManager()
    {
        const TypeRecord* type = FindTypeByName("PhysicsManager");
        if (type == nullptr || GetGameManagerByIndexUnchecked(kManagerSlotPhysicsManager) != nullptr)
            return;
        m_Manager = ProduceObject(nullptr, type, 0, kMemBaseObject, CreationMode::kRegister);
        SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Manager);
        m_Manager->Reset();
    }
    ~ScopedPhysicsManager()
    {
        if (m_Manager == nullptr)
            return;
        SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
        Object::Delete(m_Manager);
    }
    ScopedPhysicsManager(const ScopedPhysicsManager&) = delete;
    ScopedPhysicsManager& operator=(const ScopedPhysicsManager&) = delete;

    bool Made() const { return m_Manager != nullptr; }

private:
    Object* m_Manager = nullptr;
};

// The 3D query and 2D interfaces as they were when the scope began, put back at its end; Use3D and
// Use2D install a copy of a table for the rest of the scope.
class ScopedPhysicsInterfaces
{
public:
    ScopedPhysicsInterfaces() : m_Previous3D(GetPhysicsQueryInterface()), m_Previous2D(GetPhysics2DInterface()) {}
    ~ScopedPhysicsInterfaces()
    {
        SetPhysicsQueryInterface(m_Previous3D);
        SetPhysics2DInterface(m_Previous2D);
    }
    ScopedPhysicsInterfaces(const ScopedPhysicsInterfaces&) = delete;
    ScopedPhysicsInterfaces& operator=(const ScopedPhysicsInterfaces&) = delete;

    const PhysicsQueryModuleInterface* Previous3D() const { return m_Previous3D; }
    const Physics2DModuleInterface* Previous2D() const { return m_Previous2D; }
    void Use3D(const PhysicsQueryModuleInterface& table)
    {
        m_Table3D = table;
        SetPhysicsQueryInterface(&m_Table3D);
    }
    void Use2D(const Physics2DModuleInterface& table)
    {
        m_Table2D = table;
        SetPhysics2DInterface(&m_Table2D);
    }

private:
    const PhysicsQueryModuleInterface* m_Previous3D;
    const Physics2DModuleInterface* m_Previous2D;
    PhysicsQueryModuleInterface m_Table3D;
    Physics2DModuleInterface m_Table2D;
};
} // namespace morix::test
