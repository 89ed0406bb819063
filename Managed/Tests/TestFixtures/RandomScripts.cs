using MorixEngine;

namespace Morix.Tests
{
    // Scripts drawing from the engine's random numbers; values answer as 32-bit words (a float
    // by its bits) so that the test can hold them to the native generator's sequence.
    public static class RandomScripts
    {
        static unsafe int Bits(float value) { return *(int*)&value; }

        static void Add(System.Collections.Generic.List<int> words, Vector3 v)
        {
            words.Add(Bits(v.x));
            words.Add(Bits(v.y));
            words.Add(Bits(v.z));
        }

        static void Add(System.Collections.Generic.List<int> words, Quaternion q)
        {
            words.Add(Bits(q.x));
            words.Add(Bits(q.y));
            words.Add(Bits(q.z));
            words.Add(Bits(q.w));
        }

        // After InitState(seed): the seed, one draw of every kind in a fixed order, the seed again.
        public static int[] Sequence(int seed)
        {
            System.Collections.Generic.List<int> words = new System.Collections.Generic.List<int>();
            Random.InitState(seed);
            words.Add(Random.seed);
            words.Add(Bits(Random.value));
            words.Add(Bits(Random.Range(2f, 5f)));
            words.Add(Random.Range(0, 1));
            words.Add(Random.Range(10, 0));
            words.Add(Random.Range(5, 5));
            words.Add(Random.Range(-3, 7));
            Add(words, Random.insideUnitSphere);
            Vector2 circle = Random.insideUnitCircle;
            words.Add(Bits(circle.x));
            words.Add(Bits(circle.y));
            Add(words, Random.onUnitSphere);
            Add(words, Random.rotation);
            Add(words, Random.rotationUniform);
            words.Add(Random.seed);
            return words.ToArray();
        }

        // The four words of the state right after seeding through the property.
        public static unsafe int[] StateAfterSeed(int seed)
        {
            Random.seed = seed;
            Random.State state = Random.state;
            int* words = (int*)&state;
            return new int[] { words[0], words[1], words[2], words[3] };
        }

        // A saved state set back replays the same values.
        public static bool StateReplays(int seed)
        {
            Random.InitState(seed);
            float ignored = Random.value;
            Random.State saved = Random.state;
            float first = Random.value;
            Vector3 second = Random.onUnitSphere;
            Random.state = saved;
            return ignored >= 0f && Random.value == first && Random.onUnitSphere == second && Random.state.Equals(Random.state);
        }
    }
}
