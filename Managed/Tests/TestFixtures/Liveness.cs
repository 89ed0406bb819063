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
    }
}
