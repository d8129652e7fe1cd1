/*
 * Maps the five FFmpeg libraries at run time and fills a table of function pointers, so that
 * callers reach FFmpeg through the table instead of linking to it. get() builds the library names
 * and hands them to load(), which opens each library, looks up the entries and sets process-wide
 * limits. The result is then published in an atomic, which loaded() reads without starting a load.
 */
#include "ZdsFfmpeg.h"

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "ZpLog.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

namespace {

std::atomic<const ZdsFfmpeg*> current{nullptr};

// Entry is deduced from the table field, so the looked-up address takes on the exact function type
// the field declares.
template <class Entry>
bool find(void* library, const char* name, Entry& entry, const char* file) {
    entry = reinterpret_cast<Entry>(::dlsym(library, name));
    if (entry) return true;
    ZpLog::postWarn(0, "Movies and compressed sound cannot play: '%s' has no %s", file, name);
    return false;
}

#define ZDS_STRING(x) #x
// The extra macro level lets a version macro expand before it is quoted: a major of 60 gives
// "libavutil.so.60", not the macro's name.
#define ZDS_SONAME(name, major) "lib" name ".so." ZDS_STRING(major)

}  // namespace

const ZdsFfmpeg* ZdsFfmpeg::load(const char* const files[5]) {
    void* libraries[5] = {};
    for (int i = 0; i < 5; ++i) {
        // RTLD_NOW resolves functions here, so an unmet dependency fails with a message instead of
        // in the middle of playback.
        libraries[i] = ::dlopen(files[i], RTLD_NOW | RTLD_LOCAL);
        if (!libraries[i]) {
            const char* why = ::dlerror();
            ZpLog::postWarn(0, "Movies and compressed sound cannot play: %s cannot be loaded (%s)", files[i],
                             why ? why : "no reason given");
            return nullptr;
        }
    }
    void* const util = libraries[0];
    void* const resample = libraries[1];
    void* const scale = libraries[2];
    void* const codec = libraries[3];
    void* const format = libraries[4];
    auto ff = std::make_unique<ZdsFfmpeg>();
#define ZDS_FIND(library, index, name) find(library, #name, ff->name, files[index])
    // The chain stops at the first missing entry, so one failure logs one warning. Each index must
    // match the library's place in files, or the warning names the wrong file.
    bool ok = ZDS_FIND(util, 0, av_log_set_level) && ZDS_FIND(util, 0, av_max_alloc) && ZDS_FIND(util, 0, av_strerror) &&
              ZDS_FIND(util, 0, av_rescale) && ZDS_FIND(util, 0, av_rescale_q) && ZDS_FIND(util, 0, av_frame_alloc) &&
              ZDS_FIND(util, 0, av_frame_free) && ZDS_FIND(util, 0, av_frame_unref) &&
              ZDS_FIND(util, 0, av_channel_layout_compare) && ZDS_FIND(util, 0, av_channel_layout_copy) &&
              ZDS_FIND(util, 0, av_channel_layout_default) && ZDS_FIND(util, 0, av_channel_layout_uninit) &&
              ZDS_FIND(resample, 1, swr_alloc_set_opts2) && ZDS_FIND(resample, 1, swr_init) &&
              ZDS_FIND(resample, 1, swr_get_out_samples) && ZDS_FIND(resample, 1, swr_convert) &&
              ZDS_FIND(resample, 1, swr_free) && ZDS_FIND(scale, 2, sws_getCachedContext) &&
              ZDS_FIND(scale, 2, sws_scale) && ZDS_FIND(scale, 2, sws_freeContext) &&
              ZDS_FIND(codec, 3, av_packet_alloc) && ZDS_FIND(codec, 3, av_packet_free) &&
              ZDS_FIND(codec, 3, av_packet_unref) && ZDS_FIND(codec, 3, avcodec_find_decoder) &&
              ZDS_FIND(codec, 3, avcodec_alloc_context3) && ZDS_FIND(codec, 3, avcodec_parameters_to_context) &&
              ZDS_FIND(codec, 3, avcodec_open2) && ZDS_FIND(codec, 3, avcodec_flush_buffers) &&
              ZDS_FIND(codec, 3, avcodec_send_packet) && ZDS_FIND(codec, 3, avcodec_receive_frame) &&
              ZDS_FIND(codec, 3, avcodec_free_context) && ZDS_FIND(format, 4, avformat_open_input) &&
              ZDS_FIND(format, 4, avformat_find_stream_info) && ZDS_FIND(format, 4, avformat_seek_file) &&
              ZDS_FIND(format, 4, avformat_close_input) && ZDS_FIND(format, 4, av_read_frame) &&
              ZDS_FIND(format, 4, av_seek_frame) && ZDS_FIND(format, 4, avio_size);
#undef ZDS_FIND
    // The libraries stay mapped either way: unmapping them would need every caller gone first.
    if (!ok) return nullptr;
    // The layer reports problems itself, once and in its own words.
    ff->av_log_set_level(AV_LOG_QUIET);
    // The limit applies to each single block, not to the total: 8192 * 8192 * 8 bytes plus 16 MiB
    // is 528 MiB.
    ff->av_max_alloc(kLargestBlock);
    return ff.release();
}

const ZdsFfmpeg* ZdsFfmpeg::get() {
    // The run-time names of the libraries the player was built against.
    static const ZdsFfmpeg* const ff = [] {
        const char* const files[5] = {
            ZDS_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), ZDS_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
            ZDS_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), ZDS_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
            ZDS_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
        const ZdsFfmpeg* made = load(files);
        // Stored only once the table is complete, so loaded() cannot see a half-filled one.
        // Calling load() directly leaves this unset.
        current.store(made);
        return made;
    }();
    return ff;
}

const ZdsFfmpeg* ZdsFfmpeg::loaded() { return current.load(); }
