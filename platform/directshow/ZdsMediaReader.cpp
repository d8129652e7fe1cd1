#include "ZdsMediaReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "ZdsDirectShow.h"
#include "ZdsFfmpeg.h"
#include "ZpLog.h"

namespace {

constexpr AVRational kHundredNs{1, 10000000};
constexpr int64_t kHundredNsPerMs = 10000;
constexpr int kMaxPictureSide = ZdsFfmpeg::kMaxPictureSide;

// Only after an entry point found the libraries loaded.
const ZdsFfmpeg& av() { return *ZdsFfmpeg::loaded(); }

std::string errorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(error, text, sizeof text);
    return text;
}

// The samples at the end of a packet that are the encoder's padding, not sound, as the
// container's header states them (a layer-3 file's encoder tag): FFmpeg marks them on the
// stream's last packet.
int64_t paddingSamples(const AVPacket* packet) {
    for (int i = 0; i < packet->side_data_elems; ++i) {
        const AVPacketSideData& side = packet->side_data[i];
        if (side.type != AV_PKT_DATA_SKIP_SAMPLES || side.size < 8) continue;
        return int64_t(side.data[4]) | int64_t(side.data[5]) << 8 | int64_t(side.data[6]) << 16 |
               int64_t(side.data[7]) << 24;
    }
    return 0;
}

// How far from its end a file is read for the times of its last packets.
constexpr int64_t kTailBytes = 4 << 20;

// The length of the streams as their last packets tell it, in 100-ns units; -1 when the
// file cannot be read from near its end. Containers whose headers hold no length (program
// streams among them) are measured by FFmpeg from a few timestamps, which miss the last
// picture's own length or pictures without a time of their own.
int64_t lengthFromPackets(AVFormatContext* format, const std::vector<ZdsMediaReader::StreamInfo>& streams) {
    if (format->iformat->flags & AVFMT_NO_BYTE_SEEK) return -1;
    int64_t size = format->pb ? av().avio_size(format->pb) : -1;
    if (size <= 0) return -1;
    if (av().av_seek_frame(format, -1, std::max<int64_t>(0, size - kTailBytes), AVSEEK_FLAG_BYTE) < 0) return -1;
    struct Track {
        int64_t end = AV_NOPTS_VALUE;
        int64_t delay = 0;  // presentation after decoding, from packets that carry both
        int64_t frame = 0;  // a picture's length when a packet gives none
    };
    std::vector<Track> tracks(format->nb_streams);
    for (const ZdsMediaReader::StreamInfo& stream : streams)
        if (stream.frameRate > 0)
            tracks[stream.index].frame =
                av().av_rescale_q(static_cast<int64_t>(1e7 / stream.frameRate), kHundredNs,
                                  format->streams[stream.index]->time_base);
    AVPacket* packet = av().av_packet_alloc();
    if (!packet) return -1;
    while (av().av_read_frame(format, packet) >= 0) {
        if (packet->stream_index >= 0 && packet->stream_index < static_cast<int>(tracks.size())) {
            Track& track = tracks[packet->stream_index];
            if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE) track.delay = packet->pts - packet->dts;
            int64_t shown = packet->pts != AV_NOPTS_VALUE   ? packet->pts
                            : packet->dts != AV_NOPTS_VALUE ? packet->dts + track.delay
                                                            : AV_NOPTS_VALUE;
            if (shown != AV_NOPTS_VALUE) {
                int64_t end = shown + (packet->duration > 0 ? packet->duration : track.frame);
                if (const AVCodecParameters* codec = format->streams[packet->stream_index]->codecpar;
                    codec->sample_rate > 0)
                    end -= av().av_rescale_q(paddingSamples(packet), AVRational{1, codec->sample_rate},
                                             format->streams[packet->stream_index]->time_base);
                if (track.end == AV_NOPTS_VALUE || end > track.end) track.end = end;
            }
        }
        av().av_packet_unref(packet);
    }
    av().av_packet_free(&packet);
    int64_t length = -1;
    for (const ZdsMediaReader::StreamInfo& stream : streams) {
        const AVStream* s = format->streams[stream.index];
        const Track& track = tracks[stream.index];
        if (track.end == AV_NOPTS_VALUE) continue;
        int64_t first = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        length = std::max(length, av().av_rescale_q(track.end - first, s->time_base, kHundredNs));
    }
    return length;
}

}  // namespace

bool ZdsMediaReader::probe(const std::string& path, FileInfo* info) {
    if (!ZdsFfmpeg::get()) return false;
    AVFormatContext* format = nullptr;
    int error = av().avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (error < 0) {
        ZpLog::postWarn(0, "'%s' is not a media file that can be read (%s)", path.c_str(),
                         errorText(error).c_str());
        return false;
    }
    error = av().avformat_find_stream_info(format, nullptr);
    if (error < 0) {
        ZpLog::postWarn(0, "the streams of '%s' cannot be read (%s)", path.c_str(), errorText(error).c_str());
        av().avformat_close_input(&format);
        return false;
    }
    info->streams.clear();
    bool refused = false;
    info->duration = format->duration == AV_NOPTS_VALUE ? -1 : av().av_rescale_q(format->duration, AV_TIME_BASE_Q, kHundredNs);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* codec = format->streams[i]->codecpar;
        if (!av().avcodec_find_decoder(codec->codec_id)) continue;
        StreamInfo stream{static_cast<int>(i), Kind::video};
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (codec->width < 1 || codec->height < 1) {
                ZpLog::postWarn(0, "'%s' has pictures of %d x %d pixels, which cannot be shown", path.c_str(),
                                codec->width, codec->height);
                refused = true;
                continue;
            }
            // As for a texture image: a picture beyond the bound is refused, not scaled.
            if (codec->width > kMaxPictureSide || codec->height > kMaxPictureSide) {
                ZpLog::postWarn(0, "'%s' is %d x %d pixels, more than the %d x %d its pictures may have; they are not used",
                                path.c_str(), codec->width, codec->height, kMaxPictureSide, kMaxPictureSide);
                refused = true;
                continue;
            }
            stream.width = codec->width;
            stream.height = codec->height;
            AVRational rate = format->streams[i]->avg_frame_rate;
            if (rate.num > 0 && rate.den > 0) stream.frameRate = av_q2d(rate);
            stream.frameCount = format->streams[i]->nb_frames;
            if (stream.frameCount <= 0 && stream.frameRate > 0 && info->duration > 0)
                stream.frameCount = static_cast<int64_t>(info->duration * 1e-7 * stream.frameRate + 0.5);
        } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (codec->sample_rate < 1 || codec->sample_rate > 768000 || codec->ch_layout.nb_channels < 1) {
                ZpLog::postWarn(0, "'%s' has a sound stream of %d Hz and %d channels, which cannot play",
                                 path.c_str(), codec->sample_rate, codec->ch_layout.nb_channels);
                refused = true;
                continue;
            }
            stream.kind = Kind::audio;
            stream.sampleRate = codec->sample_rate;
            stream.channels = std::min(codec->ch_layout.nb_channels, 2);
            stream.mp3 = codec->codec_id == AV_CODEC_ID_MP3;
        } else {
            continue;
        }
        info->streams.push_back(stream);
    }
    // The decoded streams' own length stands where the container's guess differs from it. A
    // length the container's headers state for its streams is no guess: reading packets from
    // a byte far into such a file (an AVI's sound) can give times that are not theirs.
    // A layer-3 file's header counts its encoder's delay and padding in: its packets tell
    // the length of its sound.
    bool const stated = format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM && info->duration > 0 &&
                        std::strcmp(format->iformat->name, "mp3") != 0;
    int64_t measured = info->streams.empty() || stated ? -1 : lengthFromPackets(format, info->streams);
    if (measured > 0 && (info->duration < 0 || std::llabs(measured - info->duration) > kHundredNsPerMs)) {
        info->duration = measured;
        for (StreamInfo& stream : info->streams)
            if (stream.kind == Kind::video && stream.frameRate > 0 && format->streams[stream.index]->nb_frames <= 0)
                stream.frameCount = static_cast<int64_t>(measured * 1e-7 * stream.frameRate + 0.5);
    }
    av().avformat_close_input(&format);
    if (info->streams.empty()) {
        // A refused stream said why already.
        if (!refused) ZpLog::postWarn(0, "'%s' holds no sound or picture that can be decoded", path.c_str());
        return false;
    }
    return true;
}

ZdsMediaReader::ZdsMediaReader(std::string path, StreamInfo stream, bool compressed)
    : path_(std::move(path)),
      stream_(stream),
      pictureWidth_(stream.width),
      pictureHeight_(stream.height),
      compressed_(compressed) {}

void ZdsMediaReader::setPictureSize(int width, int height) {
    if (width < 1 || height < 1) return;
    pictureWidth_ = width;
    pictureHeight_ = height;
}

ZdsMediaReader::~ZdsMediaReader() {
    // Without the libraries nothing of theirs was made.
    if (!ZdsFfmpeg::loaded()) return;
    if (swrLayout_) av().av_channel_layout_uninit(swrLayout_);
    delete swrLayout_;
    av().sws_freeContext(sws_);
    av().swr_free(&swr_);
    av().av_frame_free(&frame_);
    av().av_packet_free(&packet_);
    av().avcodec_free_context(&codec_);
    av().avformat_close_input(&format_);
}

bool ZdsMediaReader::open() {
    if (!ZdsFfmpeg::get()) return false;
    int error = av().avformat_open_input(&format_, path_.c_str(), nullptr, nullptr);
    if (error >= 0) error = av().avformat_find_stream_info(format_, nullptr);
    if (error < 0 || stream_.index >= static_cast<int>(format_->nb_streams)) {
        ZpLog::postWarn(0, "'%s' cannot be opened again for reading (%s)", path_.c_str(),
                         errorText(error).c_str());
        return false;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = static_cast<int>(i) == stream_.index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    packet_ = av().av_packet_alloc();
    frame_ = av().av_frame_alloc();
    if (!packet_ || !frame_) return false;
    if (compressed_) return true;
    const AVCodecParameters* parameters = format_->streams[stream_.index]->codecpar;
    const AVCodec* decoder = av().avcodec_find_decoder(parameters->codec_id);
    codec_ = decoder ? av().avcodec_alloc_context3(decoder) : nullptr;
    if (!codec_ || av().avcodec_parameters_to_context(codec_, parameters) < 0) return false;
    codec_->thread_count = 1;
    error = av().avcodec_open2(codec_, decoder, nullptr);
    if (error < 0) {
        ZpLog::postWarn(0, "the decoder for '%s' cannot start (%s)", path_.c_str(), errorText(error).c_str());
        return false;
    }
    if (stream_.kind == Kind::video) out_.resize(pictureBytes());
    return true;
}

size_t ZdsMediaReader::pictureBytes() const {
    return static_cast<size_t>(zdsDibRowBytes(pictureWidth_, 24)) * pictureHeight_;
}

int64_t ZdsMediaReader::toTime(int64_t pts) const {
    const AVStream* stream = format_->streams[stream_.index];
    int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return av().av_rescale_q(pts - first, stream->time_base, kHundredNs);
}

bool ZdsMediaReader::seek(int64_t position) {
    const AVStream* stream = format_->streams[stream_.index];
    int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    int64_t target = av().av_rescale_q(position, kHundredNs, stream->time_base) + first;
    int error = av().avformat_seek_file(format_, stream_.index, INT64_MIN, target, target, 0);
    if (error < 0) error = av().av_seek_frame(format_, stream_.index, target, AVSEEK_FLAG_BACKWARD);
    if (codec_) av().avcodec_flush_buffers(codec_);
    if (swr_) av().swr_init(swr_);
    skipBefore_ = position;
    nextTime_ = position;
    return error >= 0;
}

bool ZdsMediaReader::next(const std::function<bool(const Unit&)>& deliver) {
    for (;;) {
        int error = av().av_read_frame(format_, packet_);
        if (error < 0) {
            if (error != AVERROR_EOF)
                ZpLog::postWarn(0, "reading '%s' stopped early (%s)", path_.c_str(), errorText(error).c_str());
            return false;
        }
        if (packet_->stream_index != stream_.index) {
            av().av_packet_unref(packet_);
            continue;
        }
        bool going = true;
        if (compressed_) {
            int64_t start = packet_->pts == AV_NOPTS_VALUE ? nextTime_ : toTime(packet_->pts);
            int64_t duration = av().av_rescale_q(packet_->duration, format_->streams[stream_.index]->time_base, kHundredNs);
            // The encoder's padding is no sound: the packet's time ends before it, and its
            // decoder keeps only what lies within that time. Its delay lies before the
            // stream's start (the first packet's time is below 0).
            if (int64_t padding = paddingSamples(packet_); padding > 0 && stream_.sampleRate > 0)
                duration = std::max<int64_t>(0, duration - av().av_rescale(padding, 10000000, stream_.sampleRate));
            nextTime_ = start + duration;
            if (start + duration > skipBefore_) going = deliver({packet_->data, static_cast<size_t>(packet_->size), start, duration});
            av().av_packet_unref(packet_);
            return going;
        }
        error = av().avcodec_send_packet(codec_, packet_);
        av().av_packet_unref(packet_);
        if (error < 0 && error != AVERROR(EAGAIN)) {
            if (++corruptPackets_ <= 3)
                ZpLog::postWarn(0, "a damaged packet of '%s' was skipped (%s)", path_.c_str(),
                                errorText(error).c_str());
            continue;
        }
        bool any = false;
        while (going && (error = av().avcodec_receive_frame(codec_, frame_)) >= 0) {
            going = deliverFrame(frame_, deliver);
            av().av_frame_unref(frame_);
            any = true;
        }
        if (error < 0 && error != AVERROR(EAGAIN) && error != AVERROR_EOF && ++corruptPackets_ <= 3)
            ZpLog::postWarn(0, "a damaged frame of '%s' was skipped (%s)", path_.c_str(), errorText(error).c_str());
        if (!going) return false;
        if (any) return true;
    }
}

void ZdsMediaReader::drain(const std::function<bool(const Unit&)>& deliver) {
    if (!codec_) return;
    av().avcodec_send_packet(codec_, nullptr);
    bool going = true;
    while (going && av().avcodec_receive_frame(codec_, frame_) >= 0) {
        going = deliverFrame(frame_, deliver);
        av().av_frame_unref(frame_);
    }
}

bool ZdsMediaReader::deliverFrame(AVFrame* frame, const std::function<bool(const Unit&)>& deliver) {
    int64_t pts = frame->best_effort_timestamp;
    if (stream_.kind == Kind::video) {
        if (frame->width != stream_.width || frame->height != stream_.height) {
            // A picture of another size would not fit the agreed rows: it is left out.
            ZpLog::postWarn(0, "a picture of '%s' changed size to %d x %d and was skipped", path_.c_str(),
                            frame->width, frame->height);
            return true;
        }
        // A picture without a time (the decoder's last ones may have none) follows the one
        // before it.
        int64_t start = pts == AV_NOPTS_VALUE ? nextTime_ : toTime(pts);
        int64_t duration = stream_.frameRate > 0 ? static_cast<int64_t>(1e7 / stream_.frameRate) : 400000;
        nextTime_ = start + duration;
        if (start + duration <= skipBefore_) return true;
        // A smaller picture size is reached in the same pass as the colour conversion.
        sws_ = av().sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                    pictureWidth_, pictureHeight_, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
        if (!sws_) return true;
        // The scaler writes top-down rows of an aligned stride (negative strides lose pixels
        // at the ends of some rows); the rows are then laid out bottom-up, padded to 4 bytes.
        int rowBytes = pictureWidth_ * 3;
        int alignedStride = (rowBytes + 63) & ~63;
        scratch_.resize(static_cast<size_t>(alignedStride) * pictureHeight_ + 64);
        uint8_t* rows[4] = {scratch_.data(), nullptr, nullptr, nullptr};
        int strides[4] = {alignedStride, 0, 0, 0};
        av().sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, rows, strides);
        size_t stride = static_cast<size_t>(zdsDibRowBytes(pictureWidth_, 24));
        for (int r = 0; r < pictureHeight_; ++r)
            std::memcpy(out_.data() + stride * (pictureHeight_ - 1 - r), scratch_.data() + static_cast<size_t>(alignedStride) * r,
                        rowBytes);
        return deliver({out_.data(), out_.size(), start, duration});
    }
    int64_t start = pts == AV_NOPTS_VALUE ? nextTime_ : toTime(pts);
    int64_t duration = av().av_rescale(frame->nb_samples, 10000000, std::max(1, frame->sample_rate));
    nextTime_ = start + duration;
    if (start + duration <= skipBefore_) return true;
    if (frame->nb_samples < 1 || frame->sample_rate < 1 || frame->ch_layout.nb_channels < 1) return true;
    // A damaged stream may change its sound format midway: the converter follows it, as one
    // set up for another layout would read past the frame's planes.
    if (swr_ && (frame->format != swrFormat_ || frame->sample_rate != swrRate_ ||
                 !swrLayout_ || av().av_channel_layout_compare(&frame->ch_layout, swrLayout_) != 0))
        av().swr_free(&swr_);
    if (!swr_) {
        AVChannelLayout outLayout;
        av().av_channel_layout_default(&outLayout, stream_.channels);
        if (av().swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, stream_.sampleRate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            av().swr_init(swr_) < 0) {
            ZpLog::postWarn(0, "the sound of '%s' cannot be converted", path_.c_str());
            av().swr_free(&swr_);
            return false;
        }
        swrFormat_ = frame->format;
        swrRate_ = frame->sample_rate;
        if (!swrLayout_) swrLayout_ = new AVChannelLayout{};
        av().av_channel_layout_uninit(swrLayout_);
        av().av_channel_layout_copy(swrLayout_, &frame->ch_layout);
    }
    int room = av().swr_get_out_samples(swr_, frame->nb_samples);
    if (room <= 0) return true;
    out_.resize(static_cast<size_t>(room) * stream_.channels * 2);
    uint8_t* target = out_.data();
    int converted = av().swr_convert(swr_, &target, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted <= 0) return true;
    return deliver({out_.data(), static_cast<size_t>(converted) * stream_.channels * 2, start, duration});
}
