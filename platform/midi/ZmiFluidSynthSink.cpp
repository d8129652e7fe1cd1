#include "ZmiFluidSynthSink.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "ZpEnvSetting.h"
#include "ZpLog.h"

namespace {

// The part of the library's interface used here, resolved by name.
struct FluidLibrary {
    void* handle = nullptr;
    void* (*newSettings)() = nullptr;
    void (*deleteSettings)(void*) = nullptr;
    int (*settingsSetnum)(void*, const char*, double) = nullptr;
    int (*settingsSetint)(void*, const char*, int) = nullptr;
    void* (*newSynth)(void*) = nullptr;
    void (*deleteSynth)(void*) = nullptr;
    int (*sfload)(void*, const char*, int) = nullptr;
    int (*writeS16)(void*, int, void*, int, int, void*, int, int) = nullptr;
    int (*noteon)(void*, int, int, int) = nullptr;
    int (*noteoff)(void*, int, int) = nullptr;
    int (*cc)(void*, int, int, int) = nullptr;
    int (*pitchBend)(void*, int, int) = nullptr;
    int (*programChange)(void*, int, int) = nullptr;
    int (*channelPressure)(void*, int, int) = nullptr;
    int (*keyPressure)(void*, int, int, int) = nullptr;
    int (*systemReset)(void*) = nullptr;
    void* (*setLogFunction)(int, void*, void*) = nullptr;
};

template <typename F>
bool resolve(void* handle, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(handle, name));
    return entry != nullptr;
}

// Loaded once per process; null when the library or one of its entries is missing.
const FluidLibrary* fluidLibrary() {
    static std::once_flag once;
    static FluidLibrary* library = nullptr;
    std::call_once(once, [] {
        void* handle = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            handle = dlopen("libfluidsynth.so", RTLD_NOW | RTLD_LOCAL);
        }
        if (!handle) {
            return;
        }
        auto* l = new FluidLibrary();
        l->handle = handle;
        bool ok = resolve(handle, "new_fluid_settings", l->newSettings) &&
                  resolve(handle, "delete_fluid_settings", l->deleteSettings) &&
                  resolve(handle, "fluid_settings_setnum", l->settingsSetnum) &&
                  resolve(handle, "fluid_settings_setint", l->settingsSetint) &&
                  resolve(handle, "new_fluid_synth", l->newSynth) &&
                  resolve(handle, "delete_fluid_synth", l->deleteSynth) &&
                  resolve(handle, "fluid_synth_sfload", l->sfload) &&
                  resolve(handle, "fluid_synth_write_s16", l->writeS16) &&
                  resolve(handle, "fluid_synth_noteon", l->noteon) &&
                  resolve(handle, "fluid_synth_noteoff", l->noteoff) &&
                  resolve(handle, "fluid_synth_cc", l->cc) &&
                  resolve(handle, "fluid_synth_pitch_bend", l->pitchBend) &&
                  resolve(handle, "fluid_synth_program_change", l->programChange) &&
                  resolve(handle, "fluid_synth_channel_pressure", l->channelPressure) &&
                  resolve(handle, "fluid_synth_key_pressure", l->keyPressure) &&
                  resolve(handle, "fluid_synth_system_reset", l->systemReset);
        if (!ok) {
            dlclose(handle);
            delete l;
            return;
        }
        // The library's own chatter on standard error is not ours to show; errors still go.
        if (resolve(handle, "fluid_set_log_function", l->setLogFunction)) {
            for (int level = 2; level <= 4; ++level) {
                l->setLogFunction(level, nullptr, nullptr);
            }
        }
        library = l;
    });
    return library;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

struct ZmiFluidSynthSink::Synth {
    const FluidLibrary* library;
    std::string soundFont;
    void* settings = nullptr;
    void* synth = nullptr;

    ~Synth() {
        if (synth) {
            library->deleteSynth(synth);
        }
        if (settings) {
            library->deleteSettings(settings);
        }
    }
};

namespace {

// The synthesizer of the last stream that closed, its font still loaded, kept for the next
// stream: making one and loading its font takes from a tenth of a second to seconds, which
// every start would otherwise spend before its first note.
std::mutex idleMutex;
// A synthesizer left to ring out is silent once its dither is all there is; at most 5 s.
constexpr int kSilentPeak = 2;
constexpr int kMaxSettleBlocks = 5 * ZmiPcmOutput::kRate / 1024;

}  // namespace

std::unique_ptr<ZmiFluidSynthSink::Synth>& ZmiFluidSynthSink::idleSynth() {
    static auto* idle = new std::unique_ptr<Synth>();
    return *idle;
}

std::unique_ptr<ZmiFluidSynthSink::Synth> ZmiFluidSynthSink::takeIdle(const std::string& soundFont) {
    std::unique_ptr<Synth> taken;
    {
        std::lock_guard<std::mutex> guard(idleMutex);
        std::unique_ptr<Synth>& idle = idleSynth();
        if (!idle) {
            return nullptr;
        }
        taken = std::move(idle);
    }
    if (taken->soundFont != soundFont) {
        // Another font was asked for since: this one goes.
        return nullptr;
    }
    return taken;
}

void ZmiFluidSynthSink::keepIdle(std::unique_ptr<Synth> synth) {
    // Back to the power-on state: every channel's controllers and program, no voice. The
    // released voices and the reverb still ring for about half a second: rendered away here,
    // so that the next stream starts in silence.
    synth->library->systemReset(synth->synth);
    int16_t frames[2 * 1024];
    for (int block = 0; block < kMaxSettleBlocks; ++block) {
        synth->library->writeS16(synth->synth, 1024, frames, 0, 2, frames, 1, 2);
        int peak = 0;
        for (int16_t sample : frames) {
            peak = std::max(peak, std::abs(int{sample}));
        }
        if (peak <= kSilentPeak) {
            break;
        }
    }
    std::lock_guard<std::mutex> guard(idleMutex);
    std::swap(idleSynth(), synth);
    // The one kept before, if any, goes here, once the lock is released.
}

bool ZmiFluidSynthSink::available(const std::string& soundFont) {
    return fluidLibrary() && fileExists(soundFont);
}

std::unique_ptr<ZmiSink> ZmiFluidSynthSink::open(const std::string& soundFont) {
    const FluidLibrary* library = fluidLibrary();
    if (!library) {
        ZpEnvSetting::warnUnusable("HALVORN_MIDI", "fluidsynth",
                                   "needs the FluidSynth library, which cannot be loaded; MIDI plays silently");
        return nullptr;
    }
    if (!fileExists(soundFont)) {
        ZpEnvSetting::warnUnusable("HALVORN_SOUNDFONT", soundFont.c_str(), "names no file; MIDI plays silently");
        return nullptr;
    }
    if (std::unique_ptr<Synth> idle = takeIdle(soundFont)) {
        return std::unique_ptr<ZmiSink>(new ZmiFluidSynthSink(std::move(idle)));
    }
    auto synth = std::make_unique<Synth>();
    synth->library = library;
    synth->soundFont = soundFont;
    synth->settings = library->newSettings();
    if (!synth->settings) {
        return nullptr;
    }
    library->settingsSetnum(synth->settings, "synth.sample-rate", ZmiPcmOutput::kRate);
    // Every call comes under the stream's lock.
    library->settingsSetint(synth->settings, "synth.threadsafe-api", 0);
    synth->synth = library->newSynth(synth->settings);
    if (!synth->synth) {
        ZpEnvSetting::warnUnusable("HALVORN_MIDI", "fluidsynth",
                                   "cannot make its synthesizer; MIDI plays silently");
        return nullptr;
    }
    if (library->sfload(synth->synth, soundFont.c_str(), 1) < 0) {
        ZpEnvSetting::warnUnusable("HALVORN_SOUNDFONT", soundFont.c_str(),
                                   "cannot be loaded as a sound font; MIDI plays silently");
        return nullptr;
    }
    return std::unique_ptr<ZmiSink>(new ZmiFluidSynthSink(std::move(synth)));
}

ZmiFluidSynthSink::ZmiFluidSynthSink(std::unique_ptr<Synth> synth)
    : synth_(std::move(synth)), output_(ZmiMakePcmOutput()) {}

ZmiFluidSynthSink::~ZmiFluidSynthSink() {
    keepIdle(std::move(synth_));
}

void ZmiFluidSynthSink::advanceTo(double time) {
    if (!started_) {
        started_ = true;
        origin_ = time;
        return;
    }
    double elapsed = time - origin_;
    if (elapsed <= 0) {
        return;
    }
    auto target = static_cast<uint64_t>(std::llround(elapsed * ZmiPcmOutput::kRate));
    int16_t frames[2 * 1024];
    while (renderedFrames_ < target) {
        int count = static_cast<int>(std::min<uint64_t>(1024, target - renderedFrames_));
        synth_->library->writeS16(synth_->synth, count, frames, 0, 2, frames, 1, 2);
        output_->write(frames, static_cast<size_t>(count));
        renderedFrames_ += static_cast<uint64_t>(count);
        for (int i = 0; i < count; ++i) {
            const bool quiet = std::abs(int{frames[2 * i]}) <= kSilentPeak && std::abs(int{frames[2 * i + 1]}) <= kSilentPeak;
            quietFrames_ = quiet ? quietFrames_ + 1 : 0;
        }
    }
}

void ZmiFluidSynthSink::setPcmOutput(std::unique_ptr<ZmiPcmOutput> output) {
    output_ = output ? std::move(output) : ZmiMakePcmOutput();
    // Its first frame is the one rendered next, at the time rendered so far.
    if (started_) output_->begin(origin_ + static_cast<double>(renderedFrames_) / ZmiPcmOutput::kRate);
}

bool ZmiFluidSynthSink::sounding() const {
    // A few hundredths of a second at the level of dither and below: the notes have died away.
    constexpr uint64_t kQuietFrames = ZmiPcmOutput::kRate / 20;
    return quietFrames_ < kQuietFrames;
}

void ZmiFluidSynthSink::clockChanged(double time) {
    started_ = true;
    origin_ = time - static_cast<double>(renderedFrames_) / ZmiPcmOutput::kRate;
}

void ZmiFluidSynthSink::message(double time, uint32_t message) {
    advanceTo(time);
    const FluidLibrary* l = synth_->library;
    void* s = synth_->synth;
    int status = message & 0xF0;
    int channel = message & 0x0F;
    int data1 = (message >> 8) & 0x7F;
    int data2 = (message >> 16) & 0x7F;
    switch (status) {
        case 0x80:
            l->noteoff(s, channel, data1);
            break;
        case 0x90:
            if (data2 == 0) {
                l->noteoff(s, channel, data1);
            } else {
                l->noteon(s, channel, data1, data2);
            }
            break;
        case 0xA0:
            l->keyPressure(s, channel, data1, data2);
            break;
        case 0xB0:
            l->cc(s, channel, data1, data2);
            break;
        case 0xC0:
            l->programChange(s, channel, data1);
            break;
        case 0xD0:
            l->channelPressure(s, channel, data1);
            break;
        case 0xE0:
            l->pitchBend(s, channel, data1 | (data2 << 7));
            break;
        default:
            break;
    }
}
