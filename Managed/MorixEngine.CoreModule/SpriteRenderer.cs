namespace MorixEngine
{
    // Draws a sprite in the scene: simple, sliced or tiled, tinted and flipped.
    public sealed class SpriteRenderer : Renderer
    {
    }
}
