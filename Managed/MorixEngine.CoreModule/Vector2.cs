namespace MorixEngine
{
    // Two floats, as the engine's Vector2f.
    public struct Vector2
    {
        public float x;
        public float y;

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }
    }
}
