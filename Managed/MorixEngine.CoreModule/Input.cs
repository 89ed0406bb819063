using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // One touch; this platform has none, so the engine never fills one.
    public struct Touch
    {
        public int fingerId;
        public Vector2 position;
        public Vector2 rawPosition;
        public Vector2 positionDelta;
        public float timeDelta;
        public int tapCount;
        public int phase;
        public int type;
        public float pressure;
        public float maximumPossiblePressure;
        public float radius;
        public float radiusVariance;
        public float altitudeAngle;
        public float azimuthAngle;
    }

    // One acceleration sample; never filled on this platform.
    public struct AccelerationEvent
    {
        public float x;
        public float y;
        public float z;
        public float deltaTime;
    }

    // The last location: a timestamp and five readings.
    public struct LocationInfo
    {
        public double timestamp;
        public float latitude;
        public float longitude;
        public float altitude;
        public float horizontalAccuracy;
        public float verticalAccuracy;
    }

    // The legacy input model as scripts read it.
    public static class Input
    {
        // A key by code or by its lower-case name ("space", "left shift", "joystick button 3");
        // the engine checks both and throws for a code outside the key range or a name no key has.
        public static bool GetKey(KeyCode key) { return GetKeyInt((int)key); }
        public static bool GetKey(string name) { return GetKeyString(name); }
        public static bool GetKeyDown(KeyCode key) { return GetKeyDownInt((int)key); }
        public static bool GetKeyDown(string name) { return GetKeyDownString(name); }
        public static bool GetKeyUp(KeyCode key) { return GetKeyUpInt((int)key); }
        public static bool GetKeyUp(string name) { return GetKeyUpString(name); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyDownInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyUpInt(int key);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyDownString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetKeyUpString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButton(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonDown(int button);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonUp(int button);
        public static extern bool anyKey { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool anyKeyDown { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxis(string axisName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxisRaw(string axisName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButton(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonDown(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetButtonUp(string buttonName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetInputAxes();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] GetJoystickNames();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsJoystickPreconfigured(string joystickName);

        public static Vector3 mousePosition { get { Vector3 value; INTERNAL_get_mousePosition(out value); return value; } }
        public static Vector2 mouseScrollDelta { get { Vector2 value; INTERNAL_get_mouseScrollDelta(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_mousePosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_mouseScrollDelta(out Vector2 value);
        public static extern bool mousePresent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string inputString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string compositionString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Vector2 compositionCursorPos
        {
            get { Vector2 value; INTERNAL_get_compositionCursorPos(out value); return value; }
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_compositionCursorPos(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_compositionCursorPos(ref Vector2 value);
        public static extern int imeCompositionMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool imeIsSelected { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool eatKeyPressOnTextFieldFocus { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool simulateMouseWithTouches { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static extern int touchCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Touch GetTouch(int index) { Touch touch; INTERNAL_CALL_GetTouch(index, out touch); return touch; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTouch(int index, out Touch value);
        public static extern bool touchSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool touchPressureSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool stylusTouchSupported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool multiTouchEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static Vector3 acceleration { get { Vector3 value; INTERNAL_get_acceleration(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_acceleration(out Vector3 value);
        public static extern int accelerationEventCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static AccelerationEvent GetAccelerationEvent(int index) { AccelerationEvent value; INTERNAL_CALL_GetAccelerationEvent(index, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetAccelerationEvent(int index, out AccelerationEvent value);
        public static extern int deviceOrientation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool compensateSensors { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool isGyroAvailable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int mainGyroIndex_Internal();
        public static extern bool backButtonLeavesApp { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static Gyroscope gyro { get { return new Gyroscope(mainGyroIndex_Internal()); } }
    }

    public class Gyroscope
    {
        readonly int m_GyroIndex;
        internal Gyroscope(int index) { m_GyroIndex = index; }

        public Vector3 rotationRate { get { Vector3 value; INTERNAL_CALL_rotationRate_Internal(m_GyroIndex, out value); return value; } }
        public Vector3 rotationRateUnbiased { get { Vector3 value; INTERNAL_CALL_rotationRateUnbiased_Internal(m_GyroIndex, out value); return value; } }
        public Vector3 gravity { get { Vector3 value; INTERNAL_CALL_gravity_Internal(m_GyroIndex, out value); return value; } }
        public Vector3 userAcceleration { get { Vector3 value; INTERNAL_CALL_userAcceleration_Internal(m_GyroIndex, out value); return value; } }
        public Quaternion attitude { get { Quaternion value; INTERNAL_CALL_attitude_Internal(m_GyroIndex, out value); return value; } }
        public bool enabled { get { return getEnabled_Internal(m_GyroIndex); } set { setEnabled_Internal(m_GyroIndex, value); } }
        public float updateInterval { get { return getUpdateInterval_Internal(m_GyroIndex); } set { setUpdateInterval_Internal(m_GyroIndex, value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_rotationRate_Internal(int index, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_rotationRateUnbiased_Internal(int index, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_gravity_Internal(int index, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_userAcceleration_Internal(int index, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_attitude_Internal(int index, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool getEnabled_Internal(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void setEnabled_Internal(int index, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float getUpdateInterval_Internal(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void setUpdateInterval_Internal(int index, float interval);
    }

    public static class Compass
    {
        public static extern float magneticHeading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float trueHeading { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float headingAccuracy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Vector3 rawVector { get { Vector3 value; INTERNAL_get_rawVector(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rawVector(out Vector3 value);
        public static extern double timestamp { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public static class LocationService
    {
        public static extern bool isEnabledByUser { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int status { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern LocationInfo lastData { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Start(float desiredAccuracyInMeters, float updateDistanceInMeters);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Stop();
    }
}
