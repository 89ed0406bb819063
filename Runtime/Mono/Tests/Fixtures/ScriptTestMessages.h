#pragma once
// Messages the script tests send, registered with the program's other messages at start-up:
// one whose parameter is an engine class (Transform), one passing any managed object, one
// scripts never receive, one disabled scripts do not receive (bool), a tracked one and one
// with a float.

#include "Runtime/Objects/Messages/MessageId.h"

namespace morix::test
{
extern MessageId kTestTransformMessage;   // "OnTestTransform", Transform
extern MessageId kTestObjectMessage;      // "OnTestObject", the managed-object pseudo type
extern MessageId kTestQuietMessage;       // "OnTestQuiet", no script option
extern MessageId kTestEnabledOnlyMessage; // "OnTestEnabledOnly", bool, not for disabled scripts
extern MessageId kTestTrackedMessage;     // "OnTestTracked", tracked
extern MessageId kTestFloatMessage;       // "OnTestFloatMessage", float
} // namespace morix::test
