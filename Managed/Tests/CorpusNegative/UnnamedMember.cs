using MorixEngine;

namespace Morix.Corpus
{
    // A behaviour that calls a key query the engine does not have: it must not compile, or the
    // corpus would prove nothing.
    public class UnnamedMember : MonoBehaviour
    {
        void Update()
        {
            if (Input.GetKeyPressed(KeyCode.Space))
                Debug.Log("jump");
        }
    }
}
