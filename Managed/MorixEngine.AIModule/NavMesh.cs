namespace MorixEngine.AI
{
    // The navigation mesh of the running game.
    public static class NavMesh
    {
        public delegate void OnNavMeshPreUpdate();

        // Raised once a frame before the navigation update moves agents and applies carving.
        public static OnNavMeshPreUpdate onPreUpdate;

        // Called by the navigation update with no arguments.
        static void Internal_CallOnNavMeshPreUpdate()
        {
            if (onPreUpdate != null)
                onPreUpdate();
        }
    }
}
