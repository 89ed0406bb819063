// The player's program with a main that returns at once: linked exactly as the player is (its
// shared libraries and every engine library whole), so that starting it costs what every
// player start pays before its own start-up runs.
int main() { return 0; }
