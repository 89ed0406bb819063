/*
 * Gives four Behaviour-derived test classes their entries in the type registry, through a callback
 * held by one static object.
 */
#include "Runtime/Mono/Tests/Fixtures/ScriptingTestClasses.h"

#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
namespace
{
// T's kTag makes it a distinct class, so each call fills a separate static type record.
template<class T>
void Register(TypeRecord* base, const char* name, int32_t classID, const char* module)
{
    TypeRegistrationDesc desc = MakeClassDesc(&T::s_TypeRecord, base, name, classID, &ProduceObjectOfClass<T>, sizeof(T), false);
    // MakeClassDesc is given no module, so it must be set before RegisterType gets the
    // description.
    desc.init.module = module;
    GetTypeRegistry().RegisterType(desc);
}

void RegisterScriptingTestClasses()
{
    Register<UnmappedTestThing>(&Behaviour::s_TypeRecord, "UnmappedTestThing", 881001, "Core");
    Register<AudioOnlyThing>(&Behaviour::s_TypeRecord, "AudioOnlyThing", 881002, "Test");
    Register<TwiceListed>(&Behaviour::s_TypeRecord, "TwiceListed", 881003, "Test");
    Register<UnrelatedTestThing>(&Behaviour::s_TypeRecord, "UnrelatedTestThing", 881004, "Test");
}
TestClassRegistration s_Registration(&RegisterScriptingTestClasses);
} // namespace
} // namespace morix::test
