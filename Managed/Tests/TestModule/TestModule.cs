// "MorixEngine.TestModule.dll": a module assembly whose classes live in several of the
// module namespaces.
namespace MorixEngine
{
    public class TwiceListed : Behaviour
    {
    }

    // Named as a native test class, but no engine object.
    public class UnrelatedTestThing
    {
    }
}

namespace MorixEngine.Audio
{
    public class AudioOnlyThing : Behaviour
    {
    }

    public class TwiceListed : Behaviour
    {
    }
}
