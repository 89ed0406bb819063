// The player executable: the engine's own start-up installed behind the process entry, then the
// entry itself.
#include "Runtime/Player/PlayerEngine.h"
#include "Runtime/Player/PlayerEntry.h"

int main(int argc, char** argv)
{
    morix::engine::InstallPlayerEngine();
    return morix::PlayerEntry(argc, argv);
}
