#pragma once
// An effector kind of the tests only: it tracks contacts (or not, as chosen), logs the hooks the
// base calls, and counts its re-applications, so that the base's rules can be watched without
// a force law.

#include <string>

#include "Modules/Physics2D/Effectors/Effector2D.h"

namespace morix::test
{
class TestEffector2D final : public Effector2D
{
public:
    explicit TestEffector2D(MemoryLabel label) : Effector2D(label) {}
    ~TestEffector2D() override = default;

    MORIX_DECLARE_TYPE_RECORD();

    void OnContactBegin(const EffectorContact2D& contact) override;
    void OnContactPreSolve(const EffectorContact2D&) override { ++preSolves; }
    // Reads every record's bodies, so that a stale record shows under the address sanitizer.
    void UpdateEffector(float) override;
    bool TracksContacts() const override { return tracks; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return true; }
    void ReapplyEffector() override
    {
        ++reapplies;
        Effector2D::ReapplyEffector();
    }

    bool tracks = true;
    int updates = 0;
    int preSolves = 0;
    int reapplies = 0;
    float readSum = 0.0f;
    // "<self game object>><other game object>" per begin, separated by spaces.
    std::string begins;
};

void RegisterClass_TestEffector2D();
} // namespace morix::test
