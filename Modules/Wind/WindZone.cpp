#include "Modules/Wind/WindZone.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Wind/WindManager.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(WindZone);

WindZone::WindZone(MemoryLabel label) : Behaviour(label) { m_Node.owner = this; }

// A zone destroyed while linked leaves the list first.
WindZone::~WindZone() { WindManager::GetInstance().Remove(m_Node); }

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_WindMain, "m_WindMain");
        transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
        transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
        transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(WindZone);

void WindZone::Reset()
{
    Behaviour::Reset();
    m_Mode = kDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

void WindZone::AddToManager() { WindManager::GetInstance().Add(m_Node); }

void WindZone::RemoveFromManager() { WindManager::GetInstance().Remove(m_Node); }

void RegisterClass_WindZone()
{
    RegisterClass<WindZone>({.className = "WindZone", .module = "Wind", .classID = 182, .base = &Behaviour::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Wind, WindZone);
} // namespace morix
