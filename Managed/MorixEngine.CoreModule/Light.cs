namespace MorixEngine
{
    // A light in the scene. Its scripting members come with the light's scripting interface;
    // the class is the managed twin of the engine's Light component.
    public sealed class Light : Behaviour
    {
    }
}
