using System;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts reading the input model and the sensors: each case answers its values as text,
    // or the type and message of what it threw.
    public static class InputScripts
    {
        public static string Run(string what, int number, string text)
        {
            try
            {
                return Evaluate(what, number, text);
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        static string V(Vector3 v) { return v.x + " " + v.y + " " + v.z; }
        static string V(Vector2 v) { return v.x + " " + v.y; }

        static string Evaluate(string what, int number, string text)
        {
            switch (what)
            {
                case "GetKeyInt": return Input.GetKey((KeyCode)number).ToString();
                case "GetKeyDownInt": return Input.GetKeyDown((KeyCode)number).ToString();
                case "GetKeyUpInt": return Input.GetKeyUp((KeyCode)number).ToString();
                case "GetKeyString": return Input.GetKey(text).ToString();
                case "GetKeyDownString": return Input.GetKeyDown(text).ToString();
                case "GetKeyUpString": return Input.GetKeyUp(text).ToString();
                case "KeyCodeValues":
                    System.Text.StringBuilder codes = new System.Text.StringBuilder();
                    foreach (int code in Enum.GetValues(typeof(KeyCode)))
                        codes.Append(code).Append(' ');
                    return codes.ToString();
                case "KeyCodeNamed":
                    return ((int)(KeyCode)Enum.Parse(typeof(KeyCode), text)).ToString();
                case "GetMouseButton": return Input.GetMouseButton(number).ToString();
                case "GetMouseButtonDown": return Input.GetMouseButtonDown(number).ToString();
                case "GetAxis": return Input.GetAxis(text).ToString();
                case "GetButton": return Input.GetButton(text).ToString();
                case "anyKey": return Input.anyKey + " " + Input.anyKeyDown;
                case "mousePosition": return V(Input.mousePosition);
                case "mouseScrollDelta": return V(Input.mouseScrollDelta);
                case "inputString": return "[" + Input.inputString + "]";
                case "compositionCursorPos":
                    Input.compositionCursorPos = new Vector2(number, -number);
                    return V(Input.compositionCursorPos);
                case "imeCompositionMode":
                    Input.imeCompositionMode = number;
                    return Input.imeCompositionMode.ToString();
                case "eatKeyPress":
                    Input.eatKeyPressOnTextFieldFocus = number != 0;
                    return Input.eatKeyPressOnTextFieldFocus + " " + Input.simulateMouseWithTouches + " " + Input.imeIsSelected;
                case "joystickNames": return string.Join("|", Input.GetJoystickNames());
                case "IsJoystickPreconfigured": return Input.IsJoystickPreconfigured(text).ToString();
                case "ResetInputAxes":
                    Input.ResetInputAxes();
                    return Input.anyKey.ToString();
                case "touches":
                    Input.multiTouchEnabled = true;
                    return Input.touchCount + " " + Input.touchSupported + " " + Input.touchPressureSupported + " " +
                           Input.stylusTouchSupported + " " + Input.multiTouchEnabled + " " + Input.mousePresent;
                case "GetTouch": Input.GetTouch(number); return "no throw";
                case "GetAccelerationEvent": Input.GetAccelerationEvent(number); return "no throw";
                case "device":
                    Input.compensateSensors = true;
                    Input.backButtonLeavesApp = true;
                    return V(Input.acceleration) + " " + Input.accelerationEventCount + " " + Input.deviceOrientation + " " +
                           Input.compensateSensors + " " + Input.isGyroAvailable + " " + Input.backButtonLeavesApp;
                case "attitude":
                    Quaternion q = Input.gyro.attitude;
                    return q.x + " " + q.y + " " + q.z + " " + q.w;
                case "gyro":
                    Gyroscope gyro = Input.gyro;
                    gyro.enabled = true;
                    gyro.updateInterval = 0.5f;
                    return V(gyro.rotationRate) + "|" + V(gyro.rotationRateUnbiased) + "|" + V(gyro.gravity) + "|" +
                           V(gyro.userAcceleration) + "|" + gyro.enabled + "|" + gyro.updateInterval;
                case "compass":
                    Compass.enabled = true;
                    return Compass.magneticHeading + " " + Compass.trueHeading + " " + Compass.headingAccuracy + " " +
                           V(Compass.rawVector) + " " + Compass.timestamp + " " + Compass.enabled;
                case "cursor":
                    Cursor.visible = number != 0;
                    Cursor.lockState = (CursorLockMode)2;
                    Cursor.SetCursor(null, new Vector2(3, 4), CursorMode.Auto);
                    return Cursor.visible + " " + (int)Cursor.lockState;
                case "location":
                    LocationService.Start(10, 10);
                    LocationInfo last = LocationService.lastData;
                    LocationService.Stop();
                    return LocationService.isEnabledByUser + " " + LocationService.status + " " + last.timestamp + " " + last.latitude +
                           " " + last.longitude + " " + last.altitude + " " + last.horizontalAccuracy + " " + last.verticalAccuracy;
            }
            return "unknown case " + what;
        }
    }
}
