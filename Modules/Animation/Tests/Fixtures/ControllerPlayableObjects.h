#pragma once
// A controller constant built by the constant creators, written to the controller's binary
// form and read into a new AnimatorController object with the tests' tables (names, clips,
// behaviours), as a loaded controller would be.

#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"
#include "Modules/Animation/Tests/Fixtures/ControllerObjects.h"

namespace morix::test
{
inline AnimatorController* ReadControllerObject(const std::string& name, ControllerConstant* constant, const StoredTables& tables)
{
    ControllerBlobOwner owner;
    owner.m_ControllerSize = 16384;
    owner.m_Controller = constant;
    dynamic_array<uint8_t> pair(kMemTempAlloc);
    MemoryStreamCacheWriter cache(pair);
    BinaryWriteTransfer transfer(kTransferOptionNone, &owner.m_Allocator);
    transfer.GetCacheWriter().InitWrite(cache);
    owner.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    AnimatorController* controller = static_cast<AnimatorController*>(ProduceObject(
        AnimatorController::GetStaticTypeRecord(), AnimatorController::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ReadObject(*controller, ControllerObjectBytes(name, pair, tables));
    return controller;
}
} // namespace morix::test
