#pragma once
// For programs that link the input layer: an InputManager made through its class factory and placed in game-manager slot 1 for the
// test's life; the slot is emptied and the manager deleted afterwards.

#include <gtest/gtest.h>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/UserInput/InputManager.h"

namespace morix::test
{
class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        input = static_cast<InputManager*>(ProduceObject(InputManager::GetStaticTypeRecord(), InputManager::GetStaticTypeRecord(), 0,
                                                         kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(input, nullptr);
        SetGameManagerByIndex(kManagerSlotInputManager, input);
    }
    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotInputManager, nullptr);
        Object::Delete(input);
    }

    InputManager* input = nullptr;
};
} // namespace morix::test
