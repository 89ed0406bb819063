/*
 * Checks how a class description handed to a TypeRegistry ends up in the class's own static
 * TypeRecord. Three probe classes cover the cases for the factory: one registered as abstract
 * although it names a factory, one that names none, and one that brings its own. The single test
 * registers them in a local registry, reads the records directly and through the registry's
 * lookups, and then runs the class callbacks to count their calls.
 */
#include "Runtime/Objects/Types/ClassRegistration.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/Types/ClassAttributeSet.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Nothing in C++ makes this class abstract; it counts as abstract only through kClassAbstract in
// its registration. That lets the test show that the flag alone decides whether the named factory
// is kept.
class AbstractProbe : public Object
{
public:
    explicit AbstractProbe(MemoryLabel label) : Object(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord AbstractProbe::s_TypeRecord;

// Registered without a factory, so its record must get the one generated for this very class, and
// not anything from its abstract base.
class ConcreteProbe : public AbstractProbe
{
public:
    explicit ConcreteProbe(MemoryLabel label) : AbstractProbe(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Makes the object 40 bytes of doubles larger than its base, so a record that took its size
    // from AbstractProbe would fail the size check.
    double payload[5] = {};
};
TypeRecord ConcreteProbe::s_TypeRecord;

// The counterpart to ConcreteProbe: not abstract, and registered with a factory of its own that
// must survive registration.
class OwnFactoryProbe : public AbstractProbe
{
public:
    explicit OwnFactoryProbe(MemoryLabel label) : AbstractProbe(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord OwnFactoryProbe::s_TypeRecord;

// Does the same work as the generated factory but has an address of its own, which is what the
// test compares to tell the two apart.
Object* OwnFactory(MemoryLabel label, CreationMode mode) { return ProduceObjectOfClass<OwnFactoryProbe>(label, mode); }

// Counters raised by the class callbacks below. Only ConcreteProbe names those callbacks, so a
// count of 1 means that its callback ran once and that classes without one were passed over.
int s_InitializeCalls = 0;
int s_PostInitializeCalls = 0;
int s_CleanupCalls = 0;
void CountInitialize() { ++s_InitializeCalls; }
void CountPostInitialize() { ++s_PostInitializeCalls; }
void CountCleanup() { ++s_CleanupCalls; }

// Serves as a key through its address; the value is never read here.
const char kProbeAttributeKey = 0;
// Needs static storage, since the record is read through the registry after the description that
// carried the array is gone. Two entries are used so that the count and the lookup of both the
// first and the last key can be checked.
constexpr ClassAttribute kProbeAttributes[] = {{&kProbeAttributeKey, nullptr}, {&kNoFollowClassAttributeKey, nullptr}};

// The description's fields land in the record; size and factory come from the class, and an
// abstract class stays without a factory even when one is named.
TEST(ClassRegistration, DescriptionFillsTheClassRecord)
{
    // The registry is local to the test, but the records it fills are static members of the probe
    // classes and can be read without it.
    TypeRegistry registry;
    registry.RegisterType(MakeClassRegistrationDesc<AbstractProbe>({.className = "AbstractProbe",
                                                                    .classNamespace = "Probes",
                                                                    .classID = 905001,
                                                                    .base = &Object::s_TypeRecord,
                                                                    .flags = kClassAbstract,
                                                                    .factory = &OwnFactory}));
    registry.RegisterType(MakeClassRegistrationDesc<ConcreteProbe>({.className = "ConcreteProbe",
                                                                    .module = "ProbeModule",
                                                                    .classID = 905002,
                                                                    .base = &AbstractProbe::s_TypeRecord,
                                                                    .flags = kClassEditorOnly,
                                                                    .attributes = kProbeAttributes,
                                                                    .initializeClass = &CountInitialize,
                                                                    .postInitializeClass = &CountPostInitialize,
                                                                    .cleanupClass = &CountCleanup}));
    // Sealed but not editor-only, the reverse of ConcreteProbe, so that a mix-up between the two
    // flags shows in one of the records.
    registry.RegisterType(MakeClassRegistrationDesc<OwnFactoryProbe>({.className = "OwnFactoryProbe",
                                                                      .classID = 905003,
                                                                      .base = &AbstractProbe::s_TypeRecord,
                                                                      .flags = kClassSealed,
                                                                      .factory = &OwnFactory}));

    const TypeRecord& abstract = AbstractProbe::s_TypeRecord;
    // Compares addresses: the lookup must give back the class's own static record, not a copy of
    // it.
    EXPECT_EQ(registry.FindTypeByClassID(905001), &abstract);
    EXPECT_STREQ(abstract.className, "AbstractProbe");
    EXPECT_STREQ(abstract.classNamespace, "Probes");
    // The description named no module, so this is the default. ConcreteProbe below names one and
    // leaves out the namespace, which then reads as an empty string rather than null.
    EXPECT_STREQ(abstract.module, "Core");
    EXPECT_EQ(abstract.base, &Object::s_TypeRecord);
    EXPECT_EQ(abstract.size, static_cast<int32_t>(sizeof(AbstractProbe)));
    EXPECT_EQ(abstract.isAbstract, 1);
    EXPECT_EQ(abstract.factory, nullptr);
    EXPECT_EQ(abstract.attributes, nullptr);
    EXPECT_EQ(abstract.attributeCount, 0u);

    const TypeRecord& concrete = ConcreteProbe::s_TypeRecord;
    EXPECT_EQ(registry.FindTypeByName("ConcreteProbe", false), &concrete);
    EXPECT_STREQ(concrete.classNamespace, "");
    EXPECT_STREQ(concrete.module, "ProbeModule");
    EXPECT_EQ(concrete.base, &AbstractProbe::s_TypeRecord);
    EXPECT_EQ(concrete.size, static_cast<int32_t>(sizeof(ConcreteProbe)));
    EXPECT_EQ(concrete.isAbstract, 0);
    EXPECT_EQ(concrete.isSealed, 0);
    EXPECT_EQ(concrete.isEditorOnly, 1);
    EXPECT_EQ(concrete.isStripped, 0);
    // The generated factory is a template instance per class, so comparing addresses also proves
    // that it was made for ConcreteProbe and not for a relative.
    EXPECT_EQ(concrete.factory, &ProduceObjectOfClass<ConcreteProbe>);
    EXPECT_EQ(concrete.attributeCount, 2u);
    EXPECT_TRUE(HasClassAttribute(&concrete, &kProbeAttributeKey));
    EXPECT_TRUE(HasClassAttribute(&concrete, &kNoFollowClassAttributeKey));

    EXPECT_EQ(OwnFactoryProbe::s_TypeRecord.factory, &OwnFactory);
    EXPECT_EQ(OwnFactoryProbe::s_TypeRecord.isSealed, 1);
    EXPECT_EQ(OwnFactoryProbe::s_TypeRecord.isEditorOnly, 0);

    // Registration by itself is not expected to be enough: the three phases are run explicitly,
    // and the counters are checked only after all of them.
    registry.RunInitializeClass();
    registry.RunPostInitializeClass();
    registry.RunCleanupClass();
    EXPECT_EQ(s_InitializeCalls, 1);
    EXPECT_EQ(s_PostInitializeCalls, 1);
    EXPECT_EQ(s_CleanupCalls, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
