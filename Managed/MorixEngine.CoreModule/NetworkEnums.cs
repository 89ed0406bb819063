namespace MorixEngine
{
    // What a connect operation answers, and what "OnFailedToConnect" and
    // "OnFailedToConnectToMasterServer" carry.
    public enum NetworkConnectionError
    {
        InternalDirectConnectFailed = -5,
        EmptyConnectTarget = -4,
        IncorrectParameters = -3,
        CreateSocketOrThreadFailure = -2,
        AlreadyConnectedToAnotherServer = -1,
        NoError = 0,
        ConnectionFailed = 15,
        AlreadyConnectedToServer = 16,
        TooManyConnectedPlayers = 18,
        RSAPublicKeyMismatch = 21,
        ConnectionBanned = 22,
        InvalidPassword = 23,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73,
    }

    // What "OnDisconnectedFromServer" and "OnDisconnectedFromMasterServer" carry.
    public enum NetworkDisconnection
    {
        LostConnection = 20,
        Disconnected = 19,
    }

    // What "OnMasterServerEvent" carries.
    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    }

    // The connection test's answers.
    public enum ConnectionTesterStatus
    {
        Error = -2,
        Undetermined = -1,
        PublicIPIsConnectable = 2,
        PublicIPPortBlocked = 3,
        PublicIPNoServerStarted = 4,
        LimitedNATPunchthroughPortRestricted = 5,
        LimitedNATPunchthroughSymmetric = 6,
        NATpunchthroughFullCone = 7,
        NATpunchthroughAddressRestrictedCone = 8,
    }

    public enum NetworkPeerType
    {
        Disconnected = 0,
        Server = 1,
        Client = 2,
        Connecting = 3,
    }

    public enum NetworkLogLevel
    {
        Off = 0,
        Informational = 1,
        Full = 3,
    }

    public enum NetworkStateSynchronization
    {
        Off = 0,
        ReliableDeltaCompressed = 1,
        Unreliable = 2,
    }

    // Who a remote procedure call reaches; the buffered ones are replayed to later players.
    public enum RPCMode
    {
        Server = 0,
        Others = 1,
        All = 2,
        OthersBuffered = 5,
        AllBuffered = 6,
    }
}
