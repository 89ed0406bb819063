namespace MorixEngine
{
    // A texture cameras and image effects render into.
    public class RenderTexture : Texture
    {
    }
}
