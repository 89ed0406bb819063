namespace Morix.Tests
{
    public class LiveThing
    {
        public int id;
    }

    public class LiveThingChild : LiveThing
    {
    }

    public static class Liveness
    {
        static LiveThing[] s_Kept;

        // Allocates total objects and keeps every keepEvery-th one, the kept ones alternately
        // of the class and of its subclass.
        public static void Allocate(int total, int keepEvery)
        {
            s_Kept = new LiveThing[total / keepEvery];
            for (int i = 0; i < total; ++i)
            {
                LiveThing thing = (i / keepEvery) % 2 == 0 ? new LiveThing() : new LiveThingChild();
                thing.id = i;
                if (i % keepEvery == 0)
                    s_Kept[i / keepEvery] = thing;
            }
        }

        public static void Release()
        {
            s_Kept = null;
        }

        // A thread-static field holds its own thing on each thread.
        [System.ThreadStatic]
        static LiveThing t_Held;

        public static void HoldOnThisThread()
        {
            t_Held = new LiveThingChild();
        }

        public static bool ReleaseOnThisThread()
        {
            bool held = t_Held != null;
            t_Held = null;
            return held;
        }

        // A thing that no script holds: only a handle the caller takes keeps it, with the two
        // things it refers to.
        public static LiveThing[] MakeUnheld()
        {
            return new LiveThing[] { new LiveThing(), new LiveThingChild() };
        }
    }
}

namespace Morix.Tests
{
    // Engine objects as scripts keep them: one in a static field, one in an object that a
    // static field holds, one nowhere.
    public static class HeldEngineObjects
    {
        static MorixEngine.Object s_Held;
        static object[] s_Nested;

        public static void Hold(MorixEngine.Object held, MorixEngine.Object nested)
        {
            s_Held = held;
            s_Nested = new object[] { new System.Collections.Generic.List<MorixEngine.Object> { nested } };
        }

        public static void Release()
        {
            s_Held = null;
            s_Nested = null;
        }

        public static bool IsHolding()
        {
            return s_Held != null && s_Nested != null;
        }
    }
}
