/*
 * Keeps callbacks in a multimap keyed by due time and makes those that are due when a pass walks
 * it from the front. CallDelayed turns a delay into a due time and stamps the entry with the run
 * counter; Update and ClearAll raise that counter first, so entries added while they run can be
 * told apart. User callbacks may change the map in mid-walk, so removals go through EraseCall,
 * which keeps the shared m_NextCall valid. Entries are copied out and erased before foreign code
 * gets their user data, except in ClearAll's first walk.
 */
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"

#include <limits>
#include <utility>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"

namespace morix
{
namespace
{
DelayedCallClockFunction s_Clock = nullptr;

// A removed call's clean-up, run once the map is consistent again.
struct RemovedCall
{
    // Must not be null: RunCleanups calls it unchecked, and CancelMatching collects only calls
    // that have a clean-up.
    DelayedCallCleanup cleanup;
    void* userData;
};

void RunCleanups(const dynamic_array<RemovedCall>& removed)
{
    for (const RemovedCall& call : removed)
        call.cleanup(call.userData);
}

// Without a time manager the clock keeps its default zeros, so a delay of 2 then gives a due time
// of 2.
DelayedCallClock ReadTimeManagerClock()
{
    DelayedCallClock clock;
    if (const TimeManager* time = TimeManagerInstance())
    {
        clock.currentTime = time->GetCurrentTime();
        clock.frameTime = time->GetDynamicTime().currentTime;
        clock.fixedTime = time->GetFixedTime().currentTime;
        clock.frameCount = time->GetFrameCount();
    }
    return clock;
}
} // namespace

void SetDelayedCallClock(DelayedCallClockFunction clock) { s_Clock = clock; }

// An installed function supplies all four values; they are never mixed with those of the time
// manager.
DelayedCallClock GetDelayedCallClock() { return s_Clock != nullptr ? s_Clock() : ReadTimeManagerClock(); }

MORIX_IMPLEMENT_TYPE_RECORD(DelayedCallManager);

// The end iterator stays valid while a multimap grows and shrinks, so it can stand for "no pass is
// walking" until a pass sets a real position.
DelayedCallManager::DelayedCallManager(MemoryLabel label) : GlobalGameManager(label), m_NextCall(m_Calls.end()), m_RunCounter(0) {}

// Only the clean-ups run here; unlike ClearAll, no callback is made, not even for calls with bit
// 64.
DelayedCallManager::~DelayedCallManager()
{
    // Normally ClearAll ran before destruction; user data left behind is still released.
    while (!m_Calls.empty())
    {
        const DelayedCall call = m_Calls.begin()->second;
        EraseCall(m_Calls.begin());
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

template<class TransferFunction>
void DelayedCallManager::Transfer(TransferFunction& transfer)
{
    // Waiting calls are not stored: their function pointers and user data mean something only in
    // the running process.
    GlobalGameManager::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(DelayedCallManager);

void DelayedCallManager::CallDelayed(DelayedCallback callback, InstanceID instanceID, void* userData, DelayedCallCleanup cleanup,
                                     DelayedCallMode mode, float delaySeconds, float repeatRate)
{
    if (callback == nullptr)
    {
        MORIX_LOG_ERROR("A delayed call needs a callback; the call is not registered.");
        // The user data was handed over with the call, so it is released even though nothing is
        // registered.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }

    const DelayedCallClock clock = GetDelayedCallClock();
    // The largest double as the start lets bit 2 alone take the frame time as the minimum.
    double baseTime = std::numeric_limits<double>::max();
    // With both bits set the smaller time wins: fixed time 9.98, frame time 10.00 and a delay of
    // 0.5 give a due time of 10.48.
    if ((mode & kDelayedCallRunFixedStep) != 0 && clock.fixedTime < baseTime)
        baseTime = clock.fixedTime;
    if ((mode & kDelayedCallRunFrame) != 0 && clock.frameTime < baseTime)
        baseTime = clock.frameTime;
    if ((mode & (kDelayedCallRunFixedStep | kDelayedCallRunFrame)) == 0)
        baseTime = clock.currentTime;

    DelayedCall call;
    // Registered in frame 120 with bit 8, the call waits for frame 121; -1 holds back no call at a
    // frame count of 0 or more.
    call.earliestFrame = (mode & kDelayedCallWaitForNextFrame) != 0 ? clock.frameCount + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.instanceID = instanceID;
    call.mode = mode;
    // Between passes this is the number of the last pass, so the next one, numbered one higher,
    // accepts the call. During a pass it equals that pass's number and the call is skipped.
    call.registrationPass = m_RunCounter;
    // A multimap inserts after the entries with an equal key.
    m_Calls.insert(CallMap::value_type(static_cast<double>(delaySeconds) + baseTime, call));
}

// Without the step forward, a callback that cancels the very entry the pass would visit next would
// leave m_NextCall pointing at a freed node.
void DelayedCallManager::EraseCall(CallMap::iterator position)
{
    if (m_NextCall == position)
        ++m_NextCall;
    m_Calls.erase(position);
}

void DelayedCallManager::Update(DelayedCallMode mask)
{
    const DelayedCallClock clock = GetDelayedCallClock();
    const double now = clock.currentTime;
    const int32_t frame = clock.frameCount;
    const uint32_t pass = ++m_RunCounter;
    // A callback may destroy the manager itself; the pass then ends without touching it.
    const InstanceID self = GetInstanceID();
    // The ID is captured by value and the pointer is only compared, so the test reads no member of
    // a manager that may be gone.
    auto managerWasDestroyed = [self, this]() { return self != 0 && FindInInstanceIDMap(self, false) != this; };

    // Only the next position survives a callback: the callback may remove any entry, and
    // removal moves this position on first.
    CallMap::iterator position = m_Calls.begin();
    // The order by due time lets the walk stop at the first call not yet due. A due time that is
    // not a number fails the comparison too and sorts last, so it hides no other call.
    while (position != m_Calls.end() && position->first <= now)
    {
        m_NextCall = std::next(position);
        // This reference dies with the entry, which is why each branch below copies the call
        // before EraseCall.
        DelayedCall& call = position->second;
        // Delayed destruction has mode 67 (1 + 2 + 64), so it passes masks 1 and 2 but not 4. A
        // skipped call stays in the map under its old due time.
        if ((call.mode & mask) == 0 || call.registrationPass == pass || frame < call.earliestFrame)
        {
            position = m_NextCall;
            continue;
        }

        Object* object = FindInInstanceIDMap(call.instanceID, false);
        if (object == nullptr)
        {
            const DelayedCall dropped = call;
            EraseCall(position);
            if (dropped.cleanup != nullptr)
            {
                dropped.cleanup(dropped.userData);
                if (managerWasDestroyed())
                    return;
            }
        }
        else if (call.repeat)
        {
            DelayedCall rescheduled = call;
            const double dueTime = position->first;
            const double nextDueTime = dueTime + static_cast<double>(call.repeatRate);
            if ((call.mode & kDelayedCallWaitForNextFrame) != 0)
                rescheduled.earliestFrame = frame + 1;
            // A rate that does not move the time on (negative, or lost in the time's precision)
            // would let the call catch up with itself for ever; it waits for the next pass.
            if (!(nextDueTime > dueTime))
                rescheduled.registrationPass = pass;
            // The next position was taken before this insertion. With a call due at 1.0, a rate of
            // 0.5 and the time at 3.0, the repeat at 1.5 is reached in this pass if the following
            // entry is due at 1.2, but waits for the next pass if that entry is due at 2.0.
            m_Calls.insert(CallMap::value_type(nextDueTime, rescheduled));
            EraseCall(position);
            // The repeat is already in the map, so the callback can cancel it. The clean-up then
            // runs inside the callback, which must not use its user data afterwards.
            rescheduled.callback(object, rescheduled.userData);
            if (managerWasDestroyed())
                return;
        }
        else
        {
            const DelayedCall single = call;
            EraseCall(position);
            // The entry is already gone, so cancelling from inside the callback cannot release
            // this user data a second time. On any result but 1 no clean-up runs and the user data
            // stays the callback's concern.
            if (single.callback(object, single.userData) == 1 && single.cleanup != nullptr)
                single.cleanup(single.userData);
            if (managerWasDestroyed())
                return;
        }
        // Read only now, because the callback may have moved it. A nested pass or ClearAll leaves
        // it at the end, which also finishes this pass.
        position = m_NextCall;
    }
    m_NextCall = m_Calls.end();
}

template<class Predicate>
void DelayedCallManager::CancelMatching(Predicate predicate)
{
    // The clean-ups run after every match is out of the map, so a clean-up that cancels or
    // registers calls cannot pull an entry from under this walk.
    dynamic_array<RemovedCall> removed(kMemManager);
    CallMap::iterator position = m_Calls.begin();
    while (position != m_Calls.end())
    {
        // A local position is enough here, since only the predicate runs during the walk;
        // EraseCall still corrects the position of an Update pass that may be under way further up
        // the stack.
        CallMap::iterator following = std::next(position);
        const DelayedCall& call = position->second;
        if (predicate(call))
        {
            if (call.cleanup != nullptr)
                removed.push_back(RemovedCall{call.cleanup, call.userData});
            EraseCall(position);
        }
        position = following;
    }
    RunCleanups(removed);
}

void DelayedCallManager::CancelCallDelayed(InstanceID instanceID, DelayedCallback callback, DelayedCallMatch match, void* matchData)
{
    CancelMatching([&](const DelayedCall& call) {
        return call.instanceID == instanceID && call.callback == callback && (match == nullptr || match(call.userData, matchData));
    });
}

void DelayedCallManager::CancelCallDelayed2(InstanceID instanceID, DelayedCallback callback1, DelayedCallback callback2)
{
    CancelMatching([&](const DelayedCall& call) {
        return call.instanceID == instanceID && (call.callback == callback1 || call.callback == callback2);
    });
}

void DelayedCallManager::CancelAllCallDelayed(InstanceID instanceID)
{
    CancelMatching([&](const DelayedCall& call) { return call.instanceID == instanceID; });
}

// Asked from inside its own callback, a single call is no longer found, while a repeating one is,
// through its next entry.
bool DelayedCallManager::HasDelayedCall(InstanceID instanceID, DelayedCallback callback, DelayedCallMatch match, void* matchData) const
{
    for (const CallMap::value_type& entry : m_Calls)
    {
        const DelayedCall& call = entry.second;
        if (call.instanceID == instanceID && call.callback == callback && (match == nullptr || match(call.userData, matchData)))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // Calls registered by the callbacks below are not made, only released.
    const uint32_t pass = ++m_RunCounter;
    CallMap::iterator position = m_Calls.begin();
    while (position != m_Calls.end())
    {
        m_NextCall = std::next(position);
        const DelayedCall call = position->second;
        // Neither the due time nor the earliest frame is tested, so a destruction still 10 seconds
        // away happens now. The callback's result is ignored because the loop below runs the
        // clean-ups.
        if ((call.mode & kDelayedCallRunOnClear) != 0 && call.registrationPass != pass)
        {
            if (Object* object = FindInInstanceIDMap(call.instanceID, false))
                call.callback(object, call.userData);
        }
        position = m_NextCall;
    }
    m_NextCall = m_Calls.end();

    // Starts from the front each time, since a clean-up may alter the map; a call it registers is
    // released by this same loop.
    while (!m_Calls.empty())
    {
        const DelayedCall call = m_Calls.begin()->second;
        EraseCall(m_Calls.begin());
        if (call.cleanup != nullptr)
            call.cleanup(call.userData);
    }
}

void DelayedCallManager::CleanupBeforeDestroy()
{
    // Comes before the base class's step so that callbacks made while clearing can still find the
    // manager in its slot.
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

void RegisterClass_DelayedCallManager()
{
    RegisterClass<DelayedCallManager>({.className = "DelayedCallManager", .classID = 98, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(DelayedCallManager);

DelayedCallManager* GetDelayedCallManager()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotDelayedCallManager);
    // The slot lookup does not check the class, so the cast below relies on this test.
    if (manager == nullptr || !manager->IsDerivedFrom(DelayedCallManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<DelayedCallManager*>(manager);
}

int DelayedDestroyCallback(Object* object, void* userData)
{
    (void)userData;
    DestroyObjectImmediate(object, false);
    return 0;
}

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        MORIX_LOG_ERROR("An object cannot be destroyed after a delay while no DelayedCallManager is loaded.");
        return;
    }
    // Keeping the ID instead of the pointer means an object destroyed earlier by other means is
    // simply not found when the call comes due.
    const InstanceID instanceID = object != nullptr ? object->GetInstanceID() : 0;
    manager->CallDelayed(&DelayedDestroyCallback, instanceID, nullptr, nullptr, kDelayedDestructionMode, delaySeconds, 0.0f);
}
} // namespace morix
