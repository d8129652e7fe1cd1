#pragma once
// Result codes of the media core: 1 is success, every other value names one failure or report.
// They are plain numbers, never bit fields, so callers compare them with ==.
#include <cstdint>

using ZmResult = int32_t;

enum : ZmResult {
    ZM_OK = 1,

    // connectAllUnconnected: which outputs got a renderer
    ZM_CONNECTED_AUDIO = 65,
    ZM_CONNECTED_VIDEO = 66,
    ZM_CONNECTED_BOTH = 67,
    ZM_NO_OUTPUTS = 68,

    // outcome of a player's graph build
    ZM_BUILT_AUDIO = 225,
    ZM_BUILT_VIDEO = 226,
    ZM_BUILT_BOTH = 227,

    // queue waiters
    ZM_QUEUE_HAS_MESSAGE = 289,
    ZM_QUEUE_WAIT_TIMEOUT = 291,

    ZM_FAIL = 513,
    ZM_PLAYER_DEAD = 514,
    ZM_OUT_OF_MEMORY = 515,
    ZM_WAVE_OPEN_FAILED = 516,
    ZM_WAVE_READ_FAILED = 517,
    ZM_BLOCKING_ON_PLAYER_THREAD = 518,
    ZM_NOT_QUEUE_WAITER = 519,

    ZM_CLOCK_RUNNING = 593,

    ZM_NOT_ALL_CONNECTED = 675,
    ZM_CANNOT_RENDER = 676,
    ZM_COM_INIT_FAILED = 678,
    ZM_CHANNEL_TYPE_UNAVAILABLE = 681,
    ZM_UNKNOWN_PLAYER = 682,
    ZM_AUDIO_NOT_INITIALISED = 683,
    ZM_NO_COMMON_FORMAT = 684,

    ZM_WRONG_FORMAT_TYPE = 833,
    ZM_NO_FORMAT = 834,
    ZM_NO_SUCH_CONNECTABLE = 836,

    ZM_NEGATIVE_TEMPO = 913,
    ZM_NO_SUCH_TIMER = 914,

    // sound-output ports
    ZM_PORT_INVALID = 995,
    ZM_MIXER_NOT_READY = 996,
    ZM_PORT_BUFFER_CREATE_FAILED = 997,
    ZM_PORT_3D_UNAVAILABLE = 998,
    ZM_PORT_WRITE_FAILED = 999,
    ZM_PORT_PAN_UNAVAILABLE = 1000,
    ZM_MIXER_WRONG_STATE = 1001,
    ZM_PORT_GAIN_CLAMPED = 1002,
    ZM_PORT_BUFFER_FULL = 1003,

    ZM_SOUND_CREATE_FAILED = 1008,
    ZM_SOUND_COOPERATIVE_LEVEL_FAILED = 1009,
    ZM_SOUND_PRIMARY_BUFFER_FAILED = 1010,

    ZM_ONLY_VIDEO_RENDERED = 1073,
    ZM_ONLY_AUDIO_RENDERED = 1074,
    ZM_MIDI_FILE_OPEN_FAILED = 1075,
    ZM_MIDI_UNAVAILABLE = 1076,
    ZM_NOT_WAVE_FILE = 1077,

    // DirectShow graph construction, reported as catastrophic errors
    ZM_GRAPH_COM_INIT_FAILED = 1088,
    ZM_GRAPH_NO_RENDERERS = 1089,
    ZM_GRAPH_CREATE_FAILED = 1090,
    ZM_GRAPH_SOURCE_FAILED = 1091,

    ZM_BUSY = 1153,
};
