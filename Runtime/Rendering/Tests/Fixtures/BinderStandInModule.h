#pragma once
// The animation module as far as binders meet it, for renderer tests: installed in the
// "Animation" slot while it lives, it records registrations and withdrawals and binds curves as
// the module does (the first registered binder of the target's class or a base that claims the
// name and resolves it). A withdrawal checks that the binder is still alive (a freed one fails
// under the address sanitizer). Its lists are reserved up front, so that recording allocates
// nothing while a test counts blocks. Main thread only; one at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"

namespace morix::test
{
class BinderStandInModule
{
public:
    struct Event
    {
        bool withdrawal;
        const TypeRecord* type;
        BoundPropertyKind kind;
        PropertyBinder* binder;
    };

    BinderStandInModule()
    {
        m_Record.RegisterBindingInterface = &Register;
        m_Record.UnregisterBindingInterface = &Withdraw;
        events.reserve(32);
        m_Table.reserve(32);
        Installed() = this;
        SetAnimationInterface(&m_Record);
    }
    ~BinderStandInModule()
    {
        SetAnimationInterface(nullptr);
        Installed() = nullptr;
    }
    BinderStandInModule(const BinderStandInModule&) = delete;
    BinderStandInModule& operator=(const BinderStandInModule&) = delete;

    // Binds a curve of the attribute on the target; false when no binder takes it. The type
    // record the binder answers is left in *valueType when asked.
    bool Bind(Object& target, const char* attribute, bool objectReference, BoundProperty& bound, GenericBinding* generated = nullptr,
              const TypeRecord** valueType = nullptr)
    {
        for (const Event& registration : m_Table)
        {
            if (!target.IsDerivedFrom(registration.type))
                continue;
            GenericBinding binding;
            binding.customType = static_cast<uint8_t>(registration.kind);
            binding.isPPtrCurve = objectReference ? 1 : 0;
            if (!registration.binder->GenerateBinding(String(attribute), objectReference, binding))
                continue;
            if (generated != nullptr)
                *generated = binding;
            BoundProperty candidate;
            candidate.kind = registration.kind;
            candidate.binder = registration.binder;
            candidate.target = &target;
            const TypeRecord* type = registration.binder->BindValue(target, binding, candidate);
            if (type == nullptr)
                return false;
            if (valueType != nullptr)
                *valueType = type;
            bound = candidate;
            return true;
        }
        return false;
    }

    PropertyBinder* BinderOf(const TypeRecord* type, BoundPropertyKind kind) const
    {
        for (const Event& registration : m_Table)
            if (registration.kind == kind && registration.type == type)
                return registration.binder;
        return nullptr;
    }

    std::vector<Event> events;

private:
    static BinderStandInModule*& Installed()
    {
        static BinderStandInModule* s_Installed = nullptr;
        return s_Installed;
    }
    static void Register(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
    {
        const Event event{false, &type, kind, &binder};
        Installed()->m_Table.push_back(event);
        Installed()->events.push_back(event);
    }
    static void Withdraw(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
    {
        BinderStandInModule& module = *Installed();
        BoundProperty none;
        (void)binder.GetPPtrValue(none);
        module.events.push_back(Event{true, &type, kind, &binder});
        std::erase_if(module.m_Table, [&](const Event& r) { return r.type == &type && r.kind == kind && r.binder == &binder; });
    }

    AnimationModuleInterface m_Record;
    std::vector<Event> m_Table;
};
} // namespace morix::test
