namespace MorixEngine
{
    // The base of every component that draws; its scripting surface comes with the renderer
    // bindings.
    public partial class Renderer : Component
    {
    }

    // The renderer that draws its game object's MeshFilter mesh.
    public sealed class MeshRenderer : Renderer
    {
    }
}
