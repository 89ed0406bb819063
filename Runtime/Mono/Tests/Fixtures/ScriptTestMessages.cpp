/*
 * Defines the messages as globals, so they are constructed during static initialization; each
 * gives its name and option bits, and those that pass a value also name its type, while the quiet
 * and tracked ones leave that out.
 */
#include "Runtime/Mono/Tests/Fixtures/ScriptTestMessages.h"

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix::test
{
MessageId kTestTransformMessage("OnTestTransform", kMessageForScripts, &Transform::s_TypeRecord);
MessageId kTestObjectMessage("OnTestObject", kMessageForScripts, &pseudo_types::kMonoObject);
MessageId kTestQuietMessage("OnTestQuiet", kMessageOptionNone);
MessageId kTestEnabledOnlyMessage("OnTestEnabledOnly", kMessageForScripts | kMessageSkipDisabledScripts, &pseudo_types::kBool);
MessageId kTestTrackedMessage("OnTestTracked", kMessageForScripts | kMessageTracked);
MessageId kTestFloatMessage("OnTestFloatMessage", kMessageForScripts, &pseudo_types::kFloat);
} // namespace morix::test
