using System;
using MorixEngine;

namespace Morix.Corpus
{
    // Keeps an object on a plane: after everything else has moved it, the locked axis (0 x,
    // 1 y, 2 z) is set back to its value. An axis outside 0 to 2 is reported, not locked.
    public class AxisLock : MonoBehaviour
    {
        public int lockedAxis = 1;
        public float lockedAt = 0f;
        public string refused = "";

        void Start() { transform.position = new Vector3(1f, 2f, 3f); }

        void LateUpdate()
        {
            Vector3 position = transform.position;
            try
            {
                position[lockedAxis] = lockedAt;
                transform.position = position;
            }
            catch (IndexOutOfRangeException exception)
            {
                refused = exception.Message;
            }
        }
    }
}
