#pragma once
// How a class joins its module's class registration without the module naming it. Each
// class's source defines one entry beside its registration function (which fills the class's
// record through RegisterClass<T>, ClassRegistration.h):
//
//   MORIX_REGISTER_CORE_CLASS(InputManager);   // RegisterClass_InputManager
//
// The entries link themselves into one list during static initialisation (every engine
// library is linked whole, so none is dropped). RegisterCoreClasses then calls the
// registration functions it finds, in the module's fixed order; a class of a layer that a
// program does not link is simply absent. The core module's order spans many layers (the
// input manager, the player settings, the scripting classes ...), which is why the order
// lives in one table and the classes reach it through these entries rather than headers.
//
// A class of another module names its module:
//
//   MORIX_REGISTER_MODULE_CLASS(CrashReporting, CrashReportManager);
//
// and is registered after the Core module's classes, with the other modules' classes by
// module and class name, by the same pass (it must come before the type indices are assigned).
//
// Threads: entries are made before main; the list is read on the main thread at start-up.

namespace morix
{
class ClassRegistrationEntry
{
public:
    using RegisterFunction = void (*)();

    static constexpr const char* kCoreModule = "Core";

    ClassRegistrationEntry(const char* className, RegisterFunction registerClass, const char* moduleName = kCoreModule);
    ClassRegistrationEntry(const ClassRegistrationEntry&) = delete;
    ClassRegistrationEntry& operator=(const ClassRegistrationEntry&) = delete;

    const char* GetClassName() const { return m_ClassName; }
    const char* GetModuleName() const { return m_ModuleName; }
    bool IsCoreModuleClass() const;
    RegisterFunction GetRegisterFunction() const { return m_RegisterClass; }
    const ClassRegistrationEntry* GetNext() const { return m_Next; }

    // The most recently made entry first; null when there is none.
    static const ClassRegistrationEntry* GetFirst();
    // The entry of the class with exactly this name, or null.
    static const ClassRegistrationEntry* Find(const char* className);

private:
    const char* m_ClassName;
    RegisterFunction m_RegisterClass;
    const char* m_ModuleName;
    const ClassRegistrationEntry* m_Next;
};
} // namespace morix

#define MORIX_REGISTER_CORE_CLASS(Name)                                                                                                    \
    static ::morix::ClassRegistrationEntry s_ClassRegistrationEntry_##Name(#Name, &::morix::RegisterClass_##Name)

#define MORIX_REGISTER_MODULE_CLASS(Module, Name)                                                                                          \
    static ::morix::ClassRegistrationEntry s_ClassRegistrationEntry_##Name(#Name, &::morix::RegisterClass_##Name, #Module)
