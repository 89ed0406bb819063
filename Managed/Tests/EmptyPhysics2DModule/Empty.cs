// A 2D physics module assembly holding none of the types the engine looks up in it, for the
// module class record's tests.
namespace MorixEngine
{
    public static class Physics2DModuleStandIn
    {
    }
}
