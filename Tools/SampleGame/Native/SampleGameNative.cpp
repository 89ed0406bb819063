// The sample game's native plug-in: the engine calls its load entry once when it is loaded,
// and the game's scripts call into it through their imports.

namespace
{
int s_LoadCalls = 0;
} // namespace

extern "C" __attribute__((visibility("default"))) void MorixPluginLoad(void*) { ++s_LoadCalls; }

extern "C" __attribute__((visibility("default"))) int SampleGameNativeValue() { return s_LoadCalls == 1 ? 42 : -s_LoadCalls; }
