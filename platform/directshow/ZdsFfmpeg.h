#pragma once
// FFmpeg, mapped when the first movie or compressed sound is opened rather than with the
// player: its libraries and theirs cost every start some 25 MB and a hundred mappings, and
// most worlds play no movie. Each entry has the type the library's own header declares.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

struct ZdsFfmpeg {
    // Pictures beyond this are refused before anything is allocated for them.
    static constexpr int kMaxPictureSide = 8192;
    // The largest block the libraries may allocate: what the largest picture needs at 8 bytes
    // a pixel (a raw 16-bit RGBA frame), with room to spare. A header's length field is not
    // trusted beyond it: a RIFF tag that claims a gigabyte would otherwise be allocated and
    // cleared whole before its first byte is read (a 208-byte file cost 1.3 GB).
    static constexpr size_t kLargestBlock = size_t{kMaxPictureSide} * kMaxPictureSide * 8 + (size_t{16} << 20);

    decltype(&::av_log_set_level) av_log_set_level;
    decltype(&::av_max_alloc) av_max_alloc;
    decltype(&::av_strerror) av_strerror;
    decltype(&::av_rescale) av_rescale;
    decltype(&::av_rescale_q) av_rescale_q;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_channel_layout_compare) av_channel_layout_compare;
    decltype(&::av_channel_layout_copy) av_channel_layout_copy;
    decltype(&::av_channel_layout_default) av_channel_layout_default;
    decltype(&::av_channel_layout_uninit) av_channel_layout_uninit;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_flush_buffers) avcodec_flush_buffers;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avformat_open_input) avformat_open_input;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info;
    decltype(&::avformat_seek_file) avformat_seek_file;
    decltype(&::avformat_close_input) avformat_close_input;
    decltype(&::av_read_frame) av_read_frame;
    decltype(&::av_seek_frame) av_seek_frame;
    decltype(&::avio_size) avio_size;
    decltype(&::swr_alloc_set_opts2) swr_alloc_set_opts2;
    decltype(&::swr_init) swr_init;
    decltype(&::swr_get_out_samples) swr_get_out_samples;
    decltype(&::swr_convert) swr_convert;
    decltype(&::swr_free) swr_free;
    decltype(&::sws_getCachedContext) sws_getCachedContext;
    decltype(&::sws_scale) sws_scale;
    decltype(&::sws_freeContext) sws_freeContext;

    // The process's libraries, loaded once on the first call, their logging quietened; null,
    // with one logged error, when one cannot be loaded or lacks an entry.
    static const ZdsFfmpeg* get();
    // What get() gave so far, without loading: null before the first call.
    static const ZdsFfmpeg* loaded();
    // Loads the five libraries of these file names, in the order avutil, swresample,
    // swscale, avcodec, avformat (tests name one that is missing); null with the error
    // logged when it fails. The libraries stay mapped.
    static const ZdsFfmpeg* load(const char* const files[5]);
};
