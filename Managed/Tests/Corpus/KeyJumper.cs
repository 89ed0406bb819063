using MorixEngine;

namespace Morix.Corpus
{
    // Counts presses of the jump key, by code and by name, and its releases.
    public class KeyJumper : MonoBehaviour
    {
        public int jumps;
        public int namedJumps;
        public int releases;
        public bool held;

        void Update()
        {
            if (Input.GetKeyDown(KeyCode.Space))
                ++jumps;
            if (Input.GetKeyDown("space"))
                ++namedJumps;
            if (Input.GetKeyUp(KeyCode.Space))
                ++releases;
            held = Input.GetKey(KeyCode.Space);
        }
    }
}
