#pragma once
// One stream of a media file read through FFmpeg: packets of that stream, decoded into
// frames (or left compressed), converted to bottom-up RGB24 rows padded to 4 bytes or to
// interleaved 16-bit PCM of at most two channels. Each reader opens the file for itself,
// so every stream can be read on its own thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVChannelLayout;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

class ZdsMediaReader {
public:
    enum class Kind { video, audio };

    // What a file holds: its decodable streams and its duration.
    struct StreamInfo {
        int index;
        Kind kind;
        int width = 0;
        int height = 0;
        double frameRate = 0;  // 0 when unknown
        int64_t frameCount = 0;
        int sampleRate = 0;
        int channels = 0;  // as delivered: 1 or 2
        bool mp3 = false;  // layer-3 audio, which a decoder filter may take compressed
    };
    struct FileInfo {
        std::vector<StreamInfo> streams;
        int64_t duration = -1;  // 100-ns units; -1 unknown
    };

    // False (with a logged reason) when the file is not a container FFmpeg reads or holds
    // no stream it can decode.
    static bool probe(const std::string& path, FileInfo* info);

    ZdsMediaReader(std::string path, StreamInfo stream, bool compressed);
    ZdsMediaReader(const ZdsMediaReader&) = delete;
    ZdsMediaReader& operator=(const ZdsMediaReader&) = delete;
    ~ZdsMediaReader();

    // Pictures are scaled to width x height (the stream's own size unless set), before open.
    void setPictureSize(int width, int height);
    bool open();
    // Goes to the last key frame at or before position (100-ns units); frames before it are
    // then skipped.
    bool seek(int64_t position);

    // One unit of output: converted bytes (or a compressed packet) and its times.
    struct Unit {
        const uint8_t* data;
        size_t size;
        int64_t start;  // 100-ns units from the start of the media
        int64_t duration;
    };
    // Reads until the next units; false at the end of the stream (or an unreadable rest).
    // Corrupt packets are logged and skipped.
    bool next(const std::function<bool(const Unit&)>& deliver);
    // What the decoder still holds at the end of the stream.
    void drain(const std::function<bool(const Unit&)>& deliver);

    const StreamInfo& stream() const { return stream_; }
    // Bytes of one converted picture.
    size_t pictureBytes() const;
    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }

private:
    bool deliverFrame(AVFrame* frame, const std::function<bool(const Unit&)>& deliver);
    int64_t toTime(int64_t pts) const;

    std::string path_;
    StreamInfo stream_;
    int pictureWidth_;
    int pictureHeight_;
    bool compressed_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    // What the converter was set up for.
    int swrFormat_ = -1;
    int swrRate_ = 0;
    AVChannelLayout* swrLayout_ = nullptr;
    std::vector<uint8_t> out_;
    std::vector<uint8_t> scratch_;
    int64_t skipBefore_ = INT64_MIN;
    // Where the next unit without a time of its own starts.
    int64_t nextTime_ = 0;
    int corruptPackets_ = 0;
};
