using MorixEngine;

namespace Morix.Corpus
{
    // Reads keys by name and by code: sprint on left shift, crouch while control is held.
    public class ModifierKeys : MonoBehaviour
    {
        public bool sprinting;
        public bool crouching;

        void Update()
        {
            if (Input.GetKeyDown("left shift"))
                sprinting = true;
            if (Input.GetKeyUp(KeyCode.LeftShift))
                sprinting = false;
            crouching = Input.GetKey(KeyCode.LeftControl) || Input.GetKey("right ctrl");
            if (Input.GetKeyDown(KeyCode.Alpha1) || Input.GetKeyDown(KeyCode.Keypad1))
                Debug.Log("first weapon");
            if (Input.GetKeyUp("f1"))
                Debug.Log("help");
        }
    }
}
