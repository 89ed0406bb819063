namespace MorixEngine
{
    // A two-dimensional texture read from an asset file or made at run time.
    public class Texture2D : Texture
    {
    }
}
