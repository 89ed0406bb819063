using MorixEngine.AI;

// Counts the navigation pre-update event and throws from it once when asked.
public static class NavMeshScripts
{
    static int s_Calls;
    static bool s_ThrowNext;

    static void OnPreUpdate()
    {
        s_Calls++;
        if (s_ThrowNext)
        {
            s_ThrowNext = false;
            throw new System.InvalidOperationException("pre-update fails");
        }
    }

    public static string Subscribe()
    {
        s_Calls = 0;
        s_ThrowNext = false;
        NavMesh.onPreUpdate = OnPreUpdate;
        return "subscribed";
    }

    public static string Unsubscribe()
    {
        NavMesh.onPreUpdate = null;
        return "unsubscribed";
    }

    public static string ThrowOnNext()
    {
        s_ThrowNext = true;
        return "armed";
    }

    public static string Calls() { return s_Calls.ToString(); }
}
