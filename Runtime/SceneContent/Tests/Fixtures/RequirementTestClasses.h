/*
 * Registers probe types in the type registry and, for a test's duration, answers the engine's
 * script queries from maps the test fills. Each probe's TypeRecord carries the class name and base
 * that name lookups and base checks see, separate from its C++ inheritance. Overridden callbacks
 * on the probes append to one process-wide log, and the listener's message handler also calls an
 * optional hook, so a test can act while an add is in progress. The scripting part works through
 * hooks that find the installed runtime by a static pointer, so it must be constructed before such
 * queries and outlive them.
 */
#pragma once
// Small component classes registered under the engine's own class names (physics, audio,
// effectors, the script component), so that the requirement and conflict tables resolve them
// as they will resolve the real classes. Each class logs its Reset, ResetDefaults and awakes
// into one shared list as "<class> <what>", and a listener class logs every
// "OnDidAddComponent" it receives with the class of the added component.
//
// Also a scripting runtime made of plain records: managed classes with a base, declared
// required classes and the class that forbids several instances, and script assets standing
// in as named objects. Tests install it with ScopedTestScriptingRuntime.

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Tools/TestSupport/TestClassRegistration.h"

// Managed classes of the test runtime. The engine sees them only as opaque handles.
struct morix::ScriptingClass
{
    // Defaults to an empty string rather than null, because the lookup by class name passes it
    // straight to strcmp.
    const char* name = "";
    const char* classNamespace = "";
    // The chain must end in null and hold no cycle: the hooks that walk it stop only there or at a
    // match.
    const ScriptingClass* base = nullptr;
    // The class forbids several instances of itself and its subclasses per game object.
    bool disallowsMultiple = false;
    // Holds just what this class itself declares; getRequiredComponents adds the bases' entries
    // while walking the chain.
    std::vector<const ScriptingClass*> requiredComponents;
};

namespace morix::test
{
inline std::vector<std::string>& RequirementEventLog()
{
    // A function-local static in an inline function is one object for the whole program, built on
    // first use. Nothing in this header empties it, so entries carry over from one test to the
    // next until a test clears it.
    static std::vector<std::string> log;
    return log;
}

// Called by the listener after logging an "OnDidAddComponent", with the added component.
inline std::function<void(Component&)>& DidAddComponentHook()
{
    // Starts empty, which the listener's handler tests before calling. A hook set by one test
    // stays in place until it is replaced or reset.
    static std::function<void(Component&)> hook;
    return hook;
}

// The class name comes from the virtual GetTypeRecord, so code holding a base reference still logs
// the concrete class. For a Rigidbody probe and "Reset" the entry is "Rigidbody Reset".
inline void LogRequirementEvent(const Object& object, const std::string& what)
{
    RequirementEventLog().push_back(std::string(object.GetTypeRecord()->className) + " " + what);
}

// Behaviours of the tests keep no update-list entries.
class ProbeBehaviour : public Behaviour
{
public:
    explicit ProbeBehaviour(MemoryLabel label) : Behaviour(label) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Tag is never used inside the class; it only makes each instantiation a distinct type. Without
// it, all probes over Component would be the same class and share a single s_TypeRecord, so they
// could not be registered separately.
template<class Tag, class CppBase>
class RequirementProbe : public CppBase
{
public:
    explicit RequirementProbe(MemoryLabel label) : CppBase(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // The base's Reset is not called, here or in ResetDefaults; the log entry is the whole effect.
    void Reset() override { LogRequirementEvent(*this, "Reset"); }
    void ResetDefaults() override { LogRequirementEvent(*this, "ResetDefaults"); }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override
    {
        // The base awakes first, so anything logged during its awake precedes this probe's own
        // entry. The mode is logged as its number: value 2 on a Canvas probe gives "Canvas Awake
        // 2".
        CppBase::AwakeFromLoad(awakeMode);
        LogRequirementEvent(*this, "Awake " + std::to_string(awakeMode));
    }

    // Set by the test runtime for the script component class.
    const ScriptingClass* scriptClass = nullptr;
};

// The tag is declared but never defined, which is enough for a template argument. For Rigidbody
// this yields RigidbodyTag and RigidbodyProbe, an alias of RequirementProbe<RigidbodyTag,
// Component>.
#define MORIX_REQUIREMENT_PROBE(Name, CppBase)                                                                                             \
    struct Name##Tag;                                                                                                                      \
    using Name##Probe = RequirementProbe<Name##Tag, CppBase>;

// The second argument picks the C++ base only; the engine-visible parent is given in
// RegisterRequirementTestClasses. CharacterControllerProbe, for instance, is registered under
// Collider but is no C++ subclass of ColliderProbe, so casting between the two is invalid.
MORIX_REQUIREMENT_PROBE(Rigidbody, Component)
MORIX_REQUIREMENT_PROBE(Collider, Component)
MORIX_REQUIREMENT_PROBE(CharacterController, Component)
MORIX_REQUIREMENT_PROBE(Joint, Component)
MORIX_REQUIREMENT_PROBE(HingeJoint, Component)
MORIX_REQUIREMENT_PROBE(Rigidbody2D, Component)
MORIX_REQUIREMENT_PROBE(Collider2D, Component)
MORIX_REQUIREMENT_PROBE(BoxCollider2D, Component)
MORIX_REQUIREMENT_PROBE(CompositeCollider2D, Component)
MORIX_REQUIREMENT_PROBE(Joint2D, Component)
MORIX_REQUIREMENT_PROBE(AnchoredJoint2D, Component)
MORIX_REQUIREMENT_PROBE(ZezuzOriro2D, Component)
MORIX_REQUIREMENT_PROBE(Canvas, Component)
MORIX_REQUIREMENT_PROBE(PhysicsUpdateBehaviour2D, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(ConstantForce2D, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(Effector2D, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(AreaEffector2D, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(PointEffector2D, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(AudioBehaviour, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(AudioSource, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(AudioListener, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(AudioLowPassFilter, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(MonoBehaviour, ProbeBehaviour)
MORIX_REQUIREMENT_PROBE(AddListener, Component)
MORIX_REQUIREMENT_PROBE(NotAComponent, Object)
MORIX_REQUIREMENT_PROBE(UnproducibleComponent, Component)
#undef MORIX_REQUIREMENT_PROBE

namespace requirement_detail
{
// RegisterProbe names this factory even for abstract classes, where it then passes null, so it is
// instantiated for them too and each such probe must be constructible from a MemoryLabel.
template<class Probe>
Object* ProduceProbe(MemoryLabel label, CreationMode creationMode)
{
    return ProduceObjectOfClass<Probe>(label, creationMode);
}

inline Object* ProduceNothing(MemoryLabel, CreationMode) { return nullptr; }

inline void HandleDidAddComponent(Object* object, int, const MessageData& data)
{
    // The message carries the component's address as a plain value, so it has to be cast back to a
    // pointer.
    Component* added = reinterpret_cast<Component*>(data.value);
    // The entry begins with the listener's class and ends with the added one, as in "AddListener
    // OnDidAddComponent Rigidbody". A null component is still logged, as "null", but does not
    // reach the hook.
    LogRequirementEvent(*object, std::string("OnDidAddComponent ") + (added != nullptr ? added->GetTypeRecord()->className : "null"));
    if (added != nullptr && DidAddComponentHook())
        DidAddComponentHook()(*added);
}

inline void InitializeAddListener()
{
    // The parameter type is taken from the message constant itself, so the handler's registration
    // cannot disagree with the message.
    GetMessageHandlerTable().RegisterHandler(AddListenerProbe::GetStaticTypeRecord(), kOnDidAddComponentMessage, &HandleDidAddComponent,
                                             kOnDidAddComponentMessage.parameterType);
}

template<class Probe>
void RegisterProbe(const char* name, TypeRecord* base, int32_t classID, bool isAbstract)
{
    // Abstract classes get a null factory, so the registry has nothing to produce them with.
    TypeRegistrationDesc desc =
        MakeClassDesc(&Probe::s_TypeRecord, base, name, classID, isAbstract ? nullptr : &ProduceProbe<Probe>, sizeof(Probe), isAbstract);
    // The match is on the registered name, not the probe type: renaming the class in the
    // registration call alone would leave the listener without its handler.
    if (std::strcmp(name, "AddListener") == 0)
        desc.initializeClass = &InitializeAddListener;
    GetTypeRegistry().RegisterType(desc);
}

// Parents are registered before their children, as with Joint2D, AnchoredJoint2D and then
// ZezuzOriro2D; keep this order when adding classes. The class IDs run from 779601 to 779626
// without repeats, and a new class needs one of its own.
inline void RegisterRequirementTestClasses()
{
    TypeRecord* component = &Component::s_TypeRecord;
    TypeRecord* behaviour = &Behaviour::s_TypeRecord;
    RegisterProbe<RigidbodyProbe>("Rigidbody", component, 779601, false);
    RegisterProbe<ColliderProbe>("Collider", component, 779602, true);
    RegisterProbe<CharacterControllerProbe>("CharacterController", &ColliderProbe::s_TypeRecord, 779603, false);
    RegisterProbe<JointProbe>("Joint", component, 779604, true);
    RegisterProbe<HingeJointProbe>("HingeJoint", &JointProbe::s_TypeRecord, 779605, false);
    RegisterProbe<Rigidbody2DProbe>("Rigidbody2D", component, 779606, false);
    RegisterProbe<Collider2DProbe>("Collider2D", component, 779607, true);
    RegisterProbe<BoxCollider2DProbe>("BoxCollider2D", &Collider2DProbe::s_TypeRecord, 779608, false);
    RegisterProbe<CompositeCollider2DProbe>("CompositeCollider2D", &Collider2DProbe::s_TypeRecord, 779609, false);
    RegisterProbe<Joint2DProbe>("Joint2D", component, 779610, true);
    RegisterProbe<AnchoredJoint2DProbe>("AnchoredJoint2D", &Joint2DProbe::s_TypeRecord, 779611, true);
    RegisterProbe<ZezuzOriro2DProbe>("ZezuzOriro2D", &AnchoredJoint2DProbe::s_TypeRecord, 779612, false);
    RegisterProbe<CanvasProbe>("Canvas", component, 779613, false);
    RegisterProbe<PhysicsUpdateBehaviour2DProbe>("PhysicsUpdateBehaviour2D", behaviour, 779614, true);
    RegisterProbe<ConstantForce2DProbe>("ConstantForce2D", &PhysicsUpdateBehaviour2DProbe::s_TypeRecord, 779615, false);
    RegisterProbe<Effector2DProbe>("Effector2D", behaviour, 779616, true);
    RegisterProbe<AreaEffector2DProbe>("AreaEffector2D", &Effector2DProbe::s_TypeRecord, 779617, false);
    RegisterProbe<PointEffector2DProbe>("PointEffector2D", &Effector2DProbe::s_TypeRecord, 779618, false);
    RegisterProbe<AudioBehaviourProbe>("AudioBehaviour", behaviour, 779619, true);
    RegisterProbe<AudioSourceProbe>("AudioSource", &AudioBehaviourProbe::s_TypeRecord, 779620, false);
    RegisterProbe<AudioListenerProbe>("AudioListener", &AudioBehaviourProbe::s_TypeRecord, 779621, false);
    RegisterProbe<AudioLowPassFilterProbe>("AudioLowPassFilter", behaviour, 779622, false);
    RegisterProbe<MonoBehaviourProbe>("MonoBehaviour", behaviour, 779623, false);
    RegisterProbe<AddListenerProbe>("AddListener", component, 779624, false);
    // Derives straight from Object, which gives tests a registered, producible class that is not a
    // component.
    RegisterProbe<NotAComponentProbe>("NotAComponent", &Object::s_TypeRecord, 779625, false);
    // A concrete class whose factory fails.
    TypeRegistrationDesc unproducible = MakeClassDesc(&UnproducibleComponentProbe::s_TypeRecord, component, "UnproducibleComponent", 779626,
                                                      &ProduceNothing, sizeof(UnproducibleComponentProbe), false);
    // Registered without RegisterProbe, which would give a class marked concrete the working
    // factory.
    GetTypeRegistry().RegisterType(unproducible);
}

// Being an inline variable, this is one object however many test sources include the header, so
// the function is handed over once.
inline TestClassRegistration s_RequirementTestClassesRegistration(&RegisterRequirementTestClasses);
} // namespace requirement_detail

// The test scripting runtime: scripts are game objects named after their script (any named
// object serves), each with a class and a state.
struct TestScript
{
    // Must be set before any lookup by class name, which dereferences it for every script it
    // passes.
    const ScriptingClass* scriptClass = nullptr;
    int32_t state = 0;
    bool isEditorScript = false;
};

// One instance may live at a time: the constructor takes over both s_Current and the installed
// hooks, and the destructor clears both without restoring earlier ones.
class ScopedTestScriptingRuntime
{
public:
    ScopedTestScriptingRuntime()
    {
        // The lambdas below capture nothing and reach this instance's maps through this pointer.
        s_Current = this;
        // The map is ordered by object address, so if two scripts share a class, the one returned
        // does not depend on which was added first.
        m_Hooks.findScriptForClass = [](ScriptingClassPtr scriptClass) -> Object* {
            for (auto& [object, script] : s_Current->scripts)
                if (script.scriptClass == scriptClass)
                    return const_cast<Object*>(object);
            return nullptr;
        };
        m_Hooks.findScriptByClassName = [](const char* className) -> Object* {
            for (auto& [object, script] : s_Current->scripts)
                if (std::strcmp(script.scriptClass->name, className) == 0)
                    return const_cast<Object*>(object);
            return nullptr;
        };
        m_Hooks.getClassForTypeIndex = [](uint32_t typeIndex) -> ScriptingClassPtr {
            // Uses find rather than operator[], so asking about an unmapped type answers null and
            // adds no entry.
            auto found = s_Current->nativeClasses.find(typeIndex);
            return found != s_Current->nativeClasses.end() ? found->second : nullptr;
        };
        // This and the next three hooks use at(), which throws std::out_of_range for an object not
        // entered in scripts.
        m_Hooks.getScriptState = [](const Object& script) { return s_Current->scripts.at(&script).state; };
        m_Hooks.getScriptClassName = [](const Object& script) { return s_Current->scripts.at(&script).scriptClass->name; };
        m_Hooks.isEditorScript = [](const Object& script) { return s_Current->scripts.at(&script).isEditorScript; };
        m_Hooks.getScriptClass = [](const Object& script) { return s_Current->scripts.at(&script).scriptClass; };
        m_Hooks.getClassName = [](ScriptingClassPtr managedClass) { return managedClass->name; };
        m_Hooks.getClassNamespace = [](ScriptingClassPtr managedClass) { return managedClass->classNamespace; };
        // A class counts as a subclass of itself. A null class or a null base answers false, since
        // the walk ends before comparing null.
        m_Hooks.isSubclassOf = [](ScriptingClassPtr managedClass, ScriptingClassPtr baseClass) {
            for (ScriptingClassPtr walk = managedClass; walk != nullptr; walk = walk->base)
                if (walk == baseClass)
                    return true;
            return false;
        };
        // Appends to output without clearing it or dropping duplicates, the class's own
        // requirements first. If B requires Y and its base A requires X, then B yields Y, X.
        m_Hooks.getRequiredComponents = [](ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& output) {
            for (ScriptingClassPtr walk = scriptClass; walk != nullptr; walk = walk->base)
                for (ScriptingClassPtr required : walk->requiredComponents)
                    output.push_back(required);
        };
        // Answers the nearest class that sets the flag, starting with the class itself. With C
        // deriving from B and B from A, and only A flagged, C yields A.
        m_Hooks.getParentTypeDisallowingMultiple = [](ScriptingClassPtr scriptClass) -> ScriptingClassPtr {
            for (ScriptingClassPtr walk = scriptClass; walk != nullptr; walk = walk->base)
                if (walk->disallowsMultiple)
                    return walk;
            return nullptr;
        };
        m_Hooks.getBehaviourScriptClass = [](const Component& behaviour) -> ScriptingClassPtr {
            // The cast is unchecked, so the component must be a MonoBehaviourProbe.
            return static_cast<const MonoBehaviourProbe&>(behaviour).scriptClass;
        };
        m_Hooks.setBehaviourScriptAndCheckAlive = [](Component& behaviour, Object* script, ScriptingClassPtr scriptClass) {
            // A given script decides the class and the scriptClass argument is ignored; that
            // argument counts only when script is null. The script must already be in scripts.
            static_cast<MonoBehaviourProbe&>(behaviour).scriptClass =
                script != nullptr ? s_Current->scripts.at(script).scriptClass : scriptClass;
            return true;
        };
        // Comes last, so the hooks are complete by the time the engine can call them.
        SetScriptComponentQueryHooks(&m_Hooks);
    }
    ~ScopedTestScriptingRuntime()
    {
        // The hooks go first because they dereference s_Current, which the next line clears.
        SetScriptComponentQueryHooks(nullptr);
        s_Current = nullptr;
    }
    // A copy's destructor would uninstall the hooks while the original was still in use.
    ScopedTestScriptingRuntime(const ScopedTestScriptingRuntime&) = delete;
    ScopedTestScriptingRuntime& operator=(const ScopedTestScriptingRuntime&) = delete;

    // The managed class the runtime keeps for a native class, as engine types have.
    void MapNativeClass(const TypeRecord* type, const ScriptingClass* managedClass) { nativeClasses[type->typeIndex] = managedClass; }

    // Filled directly by tests. The keys are not owned, and an entry must be removed before its
    // object dies if lookups follow, since they return the stored address.
    std::map<const Object*, TestScript> scripts;
    std::map<uint32_t, const ScriptingClass*> nativeClasses;

private:
    static inline ScopedTestScriptingRuntime* s_Current = nullptr;
    ScriptComponentQueryHooks m_Hooks;
};
} // namespace morix::test
