#pragma once
// GlobalGameManager: the base of managers that live for the whole process (loaded once at
// start-up). Transfers no fields of its own.
//
// Threads: main thread.

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GameManager.h"

namespace morix
{
class GlobalGameManager : public GameManager
{
public:
    explicit GlobalGameManager(MemoryLabel label);
    ~GlobalGameManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    // The class name.
    const char* GetName() const override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Class 6, abstract. Main thread, before type indices are assigned.
void RegisterClass_GlobalGameManager();
} // namespace morix
