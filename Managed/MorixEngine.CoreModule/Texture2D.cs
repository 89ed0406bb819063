namespace MorixEngine
{
    // A two-dimensional texture read from an asset file or made at run time.
    public partial class Texture2D : Texture
    {
    }
}
