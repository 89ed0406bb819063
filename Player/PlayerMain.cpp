// The player executable: the engine's own records installed, then the process entry walking
// through the engine's own steps.
#include "Player/PlayerEngine.h"
#include "Player/PlayerEntry.h"

int main(int argc, char** argv)
{
    morix::engine::InstallPlayerEngine();
    return morix::PlayerEntry(argc, argv, morix::engine::GetPlayerEngineSteps());
}
