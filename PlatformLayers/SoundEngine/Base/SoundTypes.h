#pragma once
// The sound engine's vocabulary, shared by every floor of the engine and by its callers: result
// codes, modes, formats and types, the records callers fill and the callbacks they hand in, the
// engine-wide calls that need no system, and the handle classes, forward-declared (each is
// declared with the floor that implements it; SoundEngine.h gathers them). Any thread.

#include <cstdint>

struct FMOD_CHANNEL;
struct FMOD_DSP;
struct FMOD_SOUND;

enum FMOD_RESULT : int32_t
{
#define FMOD_RESULT_ROW(value, name, text) name = value,
#include "PlatformLayers/SoundEngine/Base/SoundEngineResults.inc"
#undef FMOD_RESULT_ROW
};
inline constexpr int32_t kSoundEngineResultCount = 96;

// The text of a result; "Unknown error." for a value outside the table.
const char* FMOD_ErrorString(FMOD_RESULT result);

using FMOD_MODE = uint32_t;
inline constexpr FMOD_MODE FMOD_DEFAULT = 0x0;
inline constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;
inline constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x2;
inline constexpr FMOD_MODE FMOD_2D = 0x8;
inline constexpr FMOD_MODE FMOD_3D = 0x10;
// Accepted and kept on the sound; this engine mixes every sound in software.
inline constexpr FMOD_MODE FMOD_HARDWARE = 0x20;
inline constexpr FMOD_MODE FMOD_SOFTWARE = 0x40;
inline constexpr FMOD_MODE FMOD_CREATESTREAM = 0x80;
inline constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x100;
// Accepted and kept on the sound; such a sound is decoded whole, as a sample.
inline constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x200;
inline constexpr FMOD_MODE FMOD_OPENUSER = 0x400;
// Accepted and kept on the sound; the decoders find raw and MPEG data by themselves or refuse it.
inline constexpr FMOD_MODE FMOD_OPENRAW = 0x1000;
// Accepted and kept on the sound (lengths are always exact here).
inline constexpr FMOD_MODE FMOD_ACCURATETIME = 0x4000;
inline constexpr FMOD_MODE FMOD_MPEGSEARCH = 0x8000;
inline constexpr FMOD_MODE FMOD_NONBLOCKING = 0x10000;
inline constexpr FMOD_MODE FMOD_IGNORETAGS = 0x2000000;

enum FMOD_SOUND_FORMAT : int32_t
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

enum FMOD_SOUND_TYPE : int32_t
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_AIFF = 1,
    FMOD_SOUND_TYPE_FLAC = 5,
    FMOD_SOUND_TYPE_FSB = 8,
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 19,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

enum FMOD_OPENSTATE : int32_t
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

enum FMOD_TIMEUNIT : uint32_t
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_PCMBYTES = 0x4,
    FMOD_TIMEUNIT_RAWBYTES = 0x8,
};

// Windows of ChannelGroup::getSpectrum over N = 2 x numvalues frames, n = 0 .. N - 1,
// with c_k = cos(2 pi k n / (N - 1)):
//   rect 1; triangle 1 - |2 n / (N - 1) - 1|; hamming 0.54 - 0.46 c_1; hanning 0.5 - 0.5 c_1;
//   blackman 0.42 - 0.5 c_1 + 0.08 c_2; blackman-harris 0.35875 - 0.48829 c_1 + 0.14128 c_2 - 0.01168 c_3.
enum FMOD_DSP_FFT_WINDOW : int32_t
{
    FMOD_DSP_FFT_WINDOW_RECT = 0,
    FMOD_DSP_FFT_WINDOW_TRIANGLE = 1,
    FMOD_DSP_FFT_WINDOW_HAMMING = 2,
    FMOD_DSP_FFT_WINDOW_HANNING = 3,
    FMOD_DSP_FFT_WINDOW_BLACKMAN = 4,
    FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS = 5,
    FMOD_DSP_FFT_WINDOW_MAX = 6,
};

enum FMOD_CHANNELINDEX : int32_t
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

enum FMOD_DELAYTYPE : int32_t
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};

enum FMOD_CHANNEL_CALLBACKTYPE : int32_t
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1,
};

enum FMOD_DSP_TYPE : int32_t
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,
    FMOD_DSP_TYPE_LOWPASS = 3,
    FMOD_DSP_TYPE_HIGHPASS = 5,
    FMOD_DSP_TYPE_ECHO = 6,
    FMOD_DSP_TYPE_DISTORTION = 8,
    FMOD_DSP_TYPE_CHORUS = 12,
    FMOD_DSP_TYPE_SFXREVERB = 17,
    FMOD_DSP_TYPE_MAX = 1000,
};

// Parameter indices of the built-in effects (their meanings at the top of SoundEngine.h).
enum FMOD_DSP_LOWPASS : int32_t
{
    FMOD_DSP_LOWPASS_CUTOFF = 0,
    FMOD_DSP_LOWPASS_RESONANCE = 1,
};
enum FMOD_DSP_HIGHPASS : int32_t
{
    FMOD_DSP_HIGHPASS_CUTOFF = 0,
    FMOD_DSP_HIGHPASS_RESONANCE = 1,
};
enum FMOD_DSP_ECHO : int32_t
{
    FMOD_DSP_ECHO_DELAY = 0,
    FMOD_DSP_ECHO_DECAYRATIO = 1,
    FMOD_DSP_ECHO_MAXCHANNELS = 2,
    FMOD_DSP_ECHO_DRYMIX = 3,
    FMOD_DSP_ECHO_WETMIX = 4,
};
enum FMOD_DSP_DISTORTION : int32_t
{
    FMOD_DSP_DISTORTION_LEVEL = 0,
};
enum FMOD_DSP_CHORUS : int32_t
{
    FMOD_DSP_CHORUS_DRYMIX = 0,
    FMOD_DSP_CHORUS_WETMIX1 = 1,
    FMOD_DSP_CHORUS_WETMIX2 = 2,
    FMOD_DSP_CHORUS_WETMIX3 = 3,
    FMOD_DSP_CHORUS_DELAY = 4,
    FMOD_DSP_CHORUS_RATE = 5,
    FMOD_DSP_CHORUS_DEPTH = 6,
    FMOD_DSP_CHORUS_FEEDBACK = 7,
};
enum FMOD_DSP_SFXREVERB : int32_t
{
    FMOD_DSP_SFXREVERB_DRYLEVEL = 0,
    FMOD_DSP_SFXREVERB_ROOM = 1,
    FMOD_DSP_SFXREVERB_ROOMHF = 2,
    FMOD_DSP_SFXREVERB_DECAYTIME = 3,
    FMOD_DSP_SFXREVERB_DECAYHFRATIO = 4,
    FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL = 5,
    FMOD_DSP_SFXREVERB_REFLECTIONSDELAY = 6,
    FMOD_DSP_SFXREVERB_REVERBLEVEL = 7,
    FMOD_DSP_SFXREVERB_REVERBDELAY = 8,
    FMOD_DSP_SFXREVERB_DIFFUSION = 9,
    FMOD_DSP_SFXREVERB_DENSITY = 10,
    FMOD_DSP_SFXREVERB_HFREFERENCE = 11,
    FMOD_DSP_SFXREVERB_ROOMLF = 12,
    FMOD_DSP_SFXREVERB_LFREFERENCE = 13,
};

// The outputs a system may mix into, chosen before System::init (the first four). Once a system
// runs on SDL's device, System::getOutput names the SDL driver in use: the four that have
// numbers of their own, or one of the last three.
enum FMOD_OUTPUTTYPE : int32_t
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 1,
    FMOD_OUTPUTTYPE_SDL = 2,
    FMOD_OUTPUTTYPE_PULL = 3,
    FMOD_OUTPUTTYPE_PLUGIN = 4,      // an output of the caller's (System::setOutputByPlugin)
    FMOD_OUTPUTTYPE_OSS = 10,        // SDL's "dsp"
    FMOD_OUTPUTTYPE_ALSA = 11,       // "alsa"
    FMOD_OUTPUTTYPE_ESD = 12,        // "esd"
    FMOD_OUTPUTTYPE_PULSEAUDIO = 13, // "pulseaudio"
    FMOD_OUTPUTTYPE_SDL_DUMMY = 64,  // "dummy"
    FMOD_OUTPUTTYPE_SDL_DISK = 65,   // "disk"
    FMOD_OUTPUTTYPE_SDL_OTHER = 66,  // any other (pipewire among them)
};

// Speaker modes and the output channels each opens the device with (raw: the software
// format's count, stereo when it gives none; matrix-encoded stereo: two).
enum FMOD_SPEAKERMODE : int32_t
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_STEREO_MATRIX = 7,
    FMOD_SPEAKERMODE_MAX = 8,
};

// What a driver can output: the sample formats it takes.
using FMOD_CAPS = uint32_t;
inline constexpr FMOD_CAPS FMOD_CAPS_NONE = 0x0;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM8 = 0x08;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x10;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM24 = 0x20;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM32 = 0x40;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x80;

using FMOD_INITFLAGS = uint32_t;
inline constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

// An output of the caller's that plays nothing of itself: from its init on, it takes mixed
// blocks when it wants them, through readfrommixer, on the thread that calls that.
struct FMOD_OUTPUT_STATE
{
    void* plugindata;
    // Mixes the next length frames (whole blocks of the DSP buffer length, else
    // FMOD_ERR_INVALID_PARAM) into buffer as floats of the output's channels.
    FMOD_RESULT (*readfrommixer)(FMOD_OUTPUT_STATE* state, void* buffer, uint32_t length);
};

struct FMOD_OUTPUT_DESCRIPTION
{
    const char* name; // kept by the system (at most 63 bytes)
    uint32_t version;
    int32_t polling; // 0: the output pulls by readfrommixer (the only kind offered)
    FMOD_RESULT (*getnumdrivers)(FMOD_OUTPUT_STATE* state, int32_t* numdrivers);
    FMOD_RESULT (*getdrivername)(FMOD_OUTPUT_STATE* state, int32_t id, char* name, int32_t namelen);
    // Called by System::init with the software format; it may answer another rate (8000 to
    // 192000 Hz) and must answer float samples.
    FMOD_RESULT (*init)(FMOD_OUTPUT_STATE* state, int32_t selecteddriver, FMOD_INITFLAGS flags, int32_t* outputrate, int32_t outputchannels,
                        FMOD_SOUND_FORMAT* outputformat, int32_t dspbufferlength, int32_t dspnumbuffers, void* extradriverdata);
    FMOD_RESULT (*close)(FMOD_OUTPUT_STATE* state);
};

// A driver's identity, made from its device name: the same name gives the same bytes in every run.
struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(FMOD_GUID) == 16, "a driver identity is 16 bytes");

// The engine's version, as System::getVersion answers it.
inline constexpr uint32_t FMOD_VERSION = 0x00044400;

using FMOD_DEBUGLEVEL = uint32_t;

struct FMOD_SYSTEM;
enum FMOD_SYSTEM_CALLBACKTYPE : int32_t
{
    // The list of output devices changed (System::update, main thread).
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};
using FMOD_SYSTEM_CALLBACK = FMOD_RESULT (*)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1, void* commanddata2);


using FMOD_MEMORY_TYPE = uint32_t;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_NORMAL = 0x0;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_FILE = 0x1;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_DECODE = 0x2;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_SAMPLEDATA = 0x4;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_DSP_OUTPUTBUFFER = 0x8;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_ALL = 0xffffffff;

// The caller's memory (FMOD::Memory_Initialize): blocks come back aligned to 16 bytes; they
// may be called on any of the engine's threads.
using FMOD_MEMORY_ALLOCCALLBACK = void* (*)(uint32_t size, FMOD_MEMORY_TYPE type, const char* sourcestr);
using FMOD_MEMORY_REALLOCCALLBACK = void* (*)(void* ptr, uint32_t size, FMOD_MEMORY_TYPE type, const char* sourcestr);
using FMOD_MEMORY_FREECALLBACK = void (*)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);

struct FMOD_VECTOR
{
    float x;
    float y;
    float z;
};

struct FMOD_REVERB_CHANNELPROPERTIES
{
    int32_t Direct;
    int32_t Room;
    uint32_t Flags;
    FMOD_DSP* ConnectionPoint;
};

// A reverb's properties: 20 fields of 4 bytes (Room, RoomHF, RoomLF, Reflections and Reverb in
// millibels). The 3D reverbs use Room, RoomHF, RoomLF, DecayTime, DecayHFRatio, Reflections,
// ReflectionsDelay, Reverb, ReverbDelay, HFReference, LFReference, Diffusion and Density; the
// others are kept and answered.
struct FMOD_REVERB_PROPERTIES
{
    int32_t Instance;
    int32_t Environment;
    float EnvDiffusion;
    int32_t Room;
    int32_t RoomHF;
    int32_t RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int32_t Reflections;
    float ReflectionsDelay;
    int32_t Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    uint32_t Flags;
};
static_assert(sizeof(FMOD_REVERB_PROPERTIES) == 80, "twenty 4-byte fields");

struct FMOD_MEMORY_USAGE_DETAILS;

// Files of the caller's (System::setFileSystem). open answers the file's size and a handle, or
// an error (the sound then fails with it); read answers FMOD_ERR_FILE_EOF with fewer bytes
// than asked at the end; seek is from the start. They run on the thread that opens or
// streams the sound.
using FMOD_FILE_OPENCALLBACK = FMOD_RESULT (*)(const char* name, int32_t unicode, uint32_t* filesize, void** handle, void** userdata);
using FMOD_FILE_CLOSECALLBACK = FMOD_RESULT (*)(void* handle, void* userdata);
using FMOD_FILE_READCALLBACK = FMOD_RESULT (*)(void* handle, void* buffer, uint32_t sizebytes, uint32_t* bytesread, void* userdata);
using FMOD_FILE_SEEKCALLBACK = FMOD_RESULT (*)(void* handle, uint32_t pos, void* userdata);
struct FMOD_ASYNCREADINFO;
using FMOD_FILE_ASYNCREADCALLBACK = FMOD_RESULT (*)(FMOD_ASYNCREADINFO* info, void* userdata);
using FMOD_FILE_ASYNCCANCELCALLBACK = FMOD_RESULT (*)(void* handle, void* userdata);

// The engine's attenuation of a channel at a distance from the listener (System::update, main thread).
using FMOD_3D_ROLLOFFCALLBACK = float (*)(FMOD_CHANNEL* channel, float distance);

using FMOD_CHANNEL_CALLBACK = FMOD_RESULT (*)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1,
                                              void* commanddata2);

// The record a sound is made with. Callers zero it and set cbsize to its size (216).
struct FMOD_CREATESOUNDEXINFO
{
    int32_t cbsize;
    uint32_t length; // bytes of the file range to read (0: to the end of the file)
    uint32_t fileoffset;
    int32_t numchannels; // sounds made by the caller (FMOD_OPENUSER)
    int32_t defaultfrequency;
    FMOD_SOUND_FORMAT format;
    uint32_t decodebuffersize;
    int32_t initialsubsound;
    int32_t numsubsounds;
    int32_t* inclusionlist;
    int32_t inclusionlistnum;
    FMOD_RESULT (*pcmreadcallback)(FMOD_SOUND* sound, void* data, uint32_t datalen);
    FMOD_RESULT (*pcmsetposcallback)(FMOD_SOUND* sound, int32_t subsound, uint32_t position, FMOD_TIMEUNIT postype);
    FMOD_RESULT (*nonblockcallback)(FMOD_SOUND* sound, FMOD_RESULT result);
    const char* dlsname;
    const char* encryptionkey;
    int32_t maxpolyphony;
    void* userdata;
    FMOD_SOUND_TYPE suggestedsoundtype;
    // A sound read from a file of the caller's: with all four set, the name is handed to useropen
    // as it is (a text naming the caller's source) and the file is read through these instead of
    // the system's file callbacks.
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    uint8_t reserved[64];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216, "callers fill the creation record by its size");

struct FMOD_DSP_STATE
{
    FMOD_DSP* instance; // the unit, as FMOD::DSP* through reinterpret_cast
    void* plugindata;
    uint16_t speakermask;
};

struct FMOD_DSP_PARAMETERDESC;

// A unit of the caller's: every callback may be null. The read callback processes one block of
// interleaved floats (length frames of inchannels in, outchannels out) on the mixer thread.
struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    uint32_t version;
    int32_t channels;
    FMOD_RESULT (*create)(FMOD_DSP_STATE* state);
    FMOD_RESULT (*release)(FMOD_DSP_STATE* state);
    FMOD_RESULT (*reset)(FMOD_DSP_STATE* state);
    FMOD_RESULT (*read)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, uint32_t length, int32_t inchannels, int32_t outchannels);
    FMOD_RESULT (*setposition)(FMOD_DSP_STATE* state, uint32_t position);
    int32_t numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_RESULT (*setparameter)(FMOD_DSP_STATE* state, int32_t index, float value);
    FMOD_RESULT (*getparameter)(FMOD_DSP_STATE* state, int32_t index, float* value, char* valuestr);
    void* config;
    int32_t configwidth;
    int32_t configheight;
    void* userdata;
};
static_assert(sizeof(FMOD_DSP_DESCRIPTION) == 136, "the plug-in host fills the description by its layout");

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

// Before any system exists (else FMOD_ERR_INITIALIZED): the engine's own blocks (objects,
// decoders, stream frames, sample data, mix buffers) come from the callbacks with their memory
// type (0, 1, 2, 4, 8) from then on; the memory type flags choose which kinds (FMOD_MEMORY_ALL:
// all; objects always go with the others). All three callbacks null gives the engine heap back.
// A pool of the caller's is not offered (FMOD_ERR_UNSUPPORTED). The decoding and device
// libraries keep their own heaps.
FMOD_RESULT Memory_Initialize(void* poolmem, int32_t poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                              FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags);
// This engine has no debug output: both answer FMOD_ERR_UNSUPPORTED and change nothing.
FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level);
FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level);
} // namespace FMOD

namespace morix::sound
{
// The bytes of one sample of the format; 0 for none.
inline int32_t BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return 1;
        case FMOD_SOUND_FORMAT_PCM16: return 2;
        case FMOD_SOUND_FORMAT_PCM24: return 3;
        case FMOD_SOUND_FORMAT_PCM32:
        case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
        default: return 0;
    }
}
} // namespace morix::sound
