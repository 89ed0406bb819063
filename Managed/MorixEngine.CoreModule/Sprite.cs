namespace MorixEngine
{
    // A rectangle of a texture drawn as a small mesh in world space, with its pivot, borders and
    // pixels per unit; sprite renderers, masks and 2D colliders show it.
    public sealed class Sprite : Object
    {
        Sprite()
        {
        }
    }
}
