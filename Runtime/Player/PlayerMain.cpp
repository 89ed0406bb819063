// The player executable: the process entry and nothing else.
#include "Runtime/Player/PlayerEntry.h"

int main(int argc, char** argv) { return morix::PlayerEntry(argc, argv); }
