#pragma once
// The splash-screen group alone, under a root of its own, as the player settings' transfers
// see it inline among their fields.

#include "Runtime/Settings/SplashScreenSettings.h"

namespace morix::test
{
struct SplashScreenGroup
{
    SplashScreenSettings splash{nullptr};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        splash.Transfer(transfer);
    }
};
} // namespace morix::test
