#pragma once
// DelayedCallManager: runs functions later on behalf of an object (delayed destruction, timed
// and repeated invocations, resumed script routines). Calls wait in a multimap ordered by due
// time; the player loop runs the manager several times per frame, each time with a mask that
// says which calls may run in that step:
//
//   mask 4 early in the frame, 1 in each fixed step while playing, 2 after Update and after
//   LateUpdate, 32 at the end of a rendered frame, 16 after the unused assets were collected.
//
// A call belongs to an object by instance ID and is dropped, with its clean-up, when a pass
// reaches it after the object is gone. A call registered during a pass never runs in that pass.
// Callbacks may register and cancel calls (their own included) while a pass runs: removal
// always moves the pass's next position on first.
//
// The times come from the time manager through the clock hook below, which it installs at
// start-up; without one every time and the frame count read 0.
//
// Threads: main thread only; nothing is locked.

#include <cstdint>
#include <map>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
// Mode bits of a delayed call.
enum DelayedCallMode : uint32_t
{
    kDelayedCallRunFixedStep = 1,          // passes with mask 1; delay from the fixed-step time
    kDelayedCallRunFrame = 2,              // passes with mask 2; delay from the frame time
    kDelayedCallRunEarly = 4,              // passes with mask 4
    kDelayedCallWaitForNextFrame = 8,      // never in the frame it was registered or last repeated
    kDelayedCallRunAfterAssetCleanup = 16, // passes with mask 16
    kDelayedCallRunEndOfFrame = 32,        // passes with mask 32
    kDelayedCallRunOnClear = 64,           // clearing the manager makes the call once more
};
MORIX_ENUM_FLAGS(DelayedCallMode);

// The mode of delayed destruction: fixed step or frame, and once more when the manager clears.
constexpr DelayedCallMode kDelayedDestructionMode = kDelayedCallRunFixedStep | kDelayedCallRunFrame | kDelayedCallRunOnClear;

// The time manager's values the manager reads: those of the manager in slot 7 (zero without
// one), or a test's stand-in.
struct DelayedCallClock
{
    double currentTime = 0.0; // the frame time during frame updates, the fixed-step time in fixed steps
    double frameTime = 0.0;
    double fixedTime = 0.0;
    int32_t frameCount = 0;
};
using DelayedCallClockFunction = DelayedCallClock (*)();
// A test's stand-in for the time manager's values (null restores them).
void SetDelayedCallClock(DelayedCallClockFunction clock);
DelayedCallClock GetDelayedCallClock();

// The call: (object, user data) -> 1 when the clean-up of a single call should run.
using DelayedCallback = int (*)(Object* object, void* userData);
using DelayedCallCleanup = void (*)(void* userData);
// Whether a call's user data matches what a cancellation or query looks for.
using DelayedCallMatch = bool (*)(void* callUserData, void* matchData);

namespace delayed_call_detail
{
// Storage of the call multimap under the manager label.
template<class T>
struct ManagerAllocator
{
    using value_type = T;
    ManagerAllocator() = default;
    template<class U>
    ManagerAllocator(const ManagerAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(MORIX_MALLOC_ALIGNED(kMemManager, count * sizeof(T), alignof(T))); }
    void deallocate(T* block, size_t) { MORIX_FREE(kMemManager, block); }
    template<class U>
    bool operator==(const ManagerAllocator<U>&) const
    {
        return true;
    }
};

// Ascending due times with the times that are not a number after all others, so that such a
// call can neither break the ordering nor run.
struct DueTimeLess
{
    bool operator()(double a, double b) const { return a < b || (a == a && b != b); }
};
} // namespace delayed_call_detail

class DelayedCallManager : public GlobalGameManager
{
public:
    struct DelayedCall
    {
        int32_t earliestFrame; // -1 for none
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCallback callback;
        DelayedCallCleanup cleanup;
        InstanceID instanceID;
        DelayedCallMode mode;
        uint32_t registrationPass;
    };
    using CallMap = std::multimap<double, DelayedCall, delayed_call_detail::DueTimeLess,
                                  delayed_call_detail::ManagerAllocator<std::pair<const double, DelayedCall>>>;

    explicit DelayedCallManager(MemoryLabel label);
    ~DelayedCallManager() override;

    MORIX_DECLARE_TYPE_RECORD();

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Registers a call due after the delay, counted from the time the mode bits choose (bit 1
    // the fixed-step time, bit 2 the frame time, both the smaller, neither the current time).
    // A repeat rate other than 0 makes the call repeat at that rate.
    void CallDelayed(DelayedCallback callback, InstanceID instanceID, void* userData, DelayedCallCleanup cleanup, DelayedCallMode mode,
                     float delaySeconds, float repeatRate);

    // One pass over the due calls whose mode shares a bit with the mask.
    virtual void Update(DelayedCallMode mask);

    // Removal of every call of the object with the callback (and, with a match function, whose
    // user data matches), running each removed call's clean-up.
    void CancelCallDelayed(InstanceID instanceID, DelayedCallback callback, DelayedCallMatch match, void* matchData);
    void CancelCallDelayed2(InstanceID instanceID, DelayedCallback callback1, DelayedCallback callback2);
    void CancelAllCallDelayed(InstanceID instanceID);
    bool HasDelayedCall(InstanceID instanceID, DelayedCallback callback, DelayedCallMatch match, void* matchData) const;

    // Makes the calls with bit 64 whose object exists once more, then runs every clean-up; the
    // manager is empty afterwards.
    void ClearAll();
    // ClearAll, then the manager-table slots are cleared.
    void CleanupBeforeDestroy() override;

    size_t GetCallCount() const { return m_Calls.size(); }
    uint32_t GetRunCounter() const { return m_RunCounter; }
    // The calls in due-time order, for inspection.
    const CallMap& GetCalls() const { return m_Calls; }

private:
    // Erases the entry, first moving the pass's next position past it when it points there.
    void EraseCall(CallMap::iterator position);
    template<class Predicate>
    void CancelMatching(Predicate predicate);

    CallMap m_Calls;
    CallMap::iterator m_NextCall;
    uint32_t m_RunCounter;
};

// Class 98, concrete. Main thread, before type indices are assigned.
void RegisterClass_DelayedCallManager();

// The manager in slot 8 of the manager table; null when it is absent or not a
// DelayedCallManager.
DelayedCallManager* GetDelayedCallManager();

// Destroys the object after the delay, in the next fixed-step or frame pass at the earliest
// (never in the pass that registers it), or when the manager clears. A null object registers a
// call that is dropped when it comes due. Without a manager the object is left alone.
void DestroyObjectDelayed(Object* object, float delaySeconds);
// The callback DestroyObjectDelayed registers: destroys the object at once and answers 0.
int DelayedDestroyCallback(Object* object, void* userData);
} // namespace morix
