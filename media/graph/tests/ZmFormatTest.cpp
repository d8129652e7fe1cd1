/*
 * Checks how a format's match() answers a request, for video and audio formats, and how many bytes
 * a pixel of each layout takes. Each table row makes an own format and a request on the heap, and
 * the loop hands both to Held guards before calling match(), whose answer is either null or a new
 * format that the test must release as well. Values of any, written -1 for sizes and rates, leave
 * a choice open, so the rows cover where it is settled and where a named value clashes.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZmAudioFormat.h"
#include "ZmVideoFormat.h"

namespace {

// Formats are reference counted; this releases one at the end of a scope.
struct Held {
    // Takes over the reference that the caller already has and adds none, so there must be one
    // Held for each reference. Null is accepted because match() answers null when nothing fits.
    explicit Held(ZmFormat* f) : format(f) {}
    ~Held() {
        if (format) format->unref();
    }
    ZmFormat* format;
};

TEST(ZmFormatTest, VideoMatchKeepsTheOwnSizeAndStyleWhereTheRequestAllowsIt) {
    struct Case {
        std::string name;
        ZmVideoFormat* own;
        ZmVideoFormat* request;
        bool fits;
        // The sizes and the style are compared only when fits is true; in the refused rows the
        // zeros and STYLE_DIRECT are mere filler.
        short width, height;
        ZmFormat::StreamStyle style;
    } table[] = {
        {"any size, any style", new ZmVideoFormat(320, 240, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED),
         new ZmVideoFormat(-1, -1, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_ANY), true, 320, 240,
         ZmFormat::STYLE_QUEUED},
        {"the same size and style", new ZmVideoFormat(320, 240, ZM_PIXEL_FORMAT_1, ZmFormat::STYLE_DIRECT),
         new ZmVideoFormat(320, 240, ZM_PIXEL_FORMAT_1, ZmFormat::STYLE_DIRECT), true, 320, 240,
         ZmFormat::STYLE_DIRECT},
        {"a queued request against an own style of any", new ZmVideoFormat(16, 8, ZM_PIXEL_FORMAT_1, ZmFormat::STYLE_ANY),
         new ZmVideoFormat(ZM_PIXEL_FORMAT_1), false, 0, 0, ZmFormat::STYLE_DIRECT},
        {"any style against any", new ZmVideoFormat(16, 8, ZM_PIXEL_FORMAT_1, ZmFormat::STYLE_ANY),
         new ZmVideoFormat(-1, 8, ZM_PIXEL_FORMAT_1, ZmFormat::STYLE_ANY), true, 16, 8,
         ZmFormat::STYLE_DIRECT},
        {"another pixel format", new ZmVideoFormat(320, 240, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED),
         new ZmVideoFormat(-1, -1, ZM_PIXEL_FORMAT_4, ZmFormat::STYLE_ANY), false, 0, 0, ZmFormat::STYLE_DIRECT},
        {"another width", new ZmVideoFormat(320, 240, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED),
         new ZmVideoFormat(321, -1, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_ANY), false, 0, 0, ZmFormat::STYLE_DIRECT},
        {"another height", new ZmVideoFormat(320, 240, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED),
         new ZmVideoFormat(-1, 200, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_ANY), false, 0, 0, ZmFormat::STYLE_DIRECT},
        {"another style", new ZmVideoFormat(320, 240, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_QUEUED),
         new ZmVideoFormat(-1, -1, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_DIRECT), false, 0, 0, ZmFormat::STYLE_DIRECT},
    };
    for (Case& c : table) {
        SCOPED_TRACE(c.name);
        // The guards come before the assertion, which leaves the function when it fails, so this
        // row's formats are released on that path too.
        Held own(c.own), request(c.request);
        Held result(c.own->match(c.request));
        // This has to be an assertion that stops the test: with fits true and a null answer, the
        // getters below would be called through a null pointer.
        ASSERT_EQ(result.format != nullptr, c.fits);
        if (!c.fits) continue;
        auto* video = static_cast<ZmVideoFormat*>(result.format);
        // The answer must be an object of its own even when own and request are equal, because the
        // caller releases it separately from c.own.
        EXPECT_NE(result.format, c.own);
        EXPECT_EQ(video->getFormatType(), ZM_VIDEO_FORMAT);
        EXPECT_EQ(video->getWidth(), c.width);
        EXPECT_EQ(video->getHeight(), c.height);
        EXPECT_EQ(video->getPixelFormat(), c.own->getPixelFormat());
        // Where both styles are any the answer still names a real one, STYLE_DIRECT; otherwise a
        // fitting answer carries the own style, as in the first row, where a request for any style
        // gets STYLE_QUEUED.
        EXPECT_EQ(video->getStreamStyle(), c.style);
        // One reference means that the guard's unref() is the last one, so nothing else keeps the
        // answer alive.
        EXPECT_EQ(video->getRefCount(), 1u);
    }
}

TEST(ZmFormatTest, AudioMatchFillsTheOwnAnyValuesWithDefaults) {
    struct Case {
        std::string name;
        ZmAudioFormat* own;
        ZmAudioFormat* request;
        // In each refused row the request names just one value, different from the own one, and
        // leaves the rest at any, so a wrong answer points to a single comparison.
        bool fits;
    } table[] = {
        {"any against any", new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, -1.0f, 1, ZmFormat::STYLE_ANY),
         new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, -1.0f, 0, ZmFormat::STYLE_ANY), true},
        {"another rate", new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO, 22050.0f, 0, ZmFormat::STYLE_QUEUED),
         new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, 44100.0f, 0, ZmFormat::STYLE_ANY), false},
        {"another sample format", new ZmAudioFormat(ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO, 8000.0f, 0, ZmFormat::STYLE_QUEUED),
         new ZmAudioFormat(ZM_SAMPLE_16BIT, ZM_CHANNELS_ANY, -1.0f, 0, ZmFormat::STYLE_ANY), false},
        {"other channels", new ZmAudioFormat(ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO, 8000.0f, 0, ZmFormat::STYLE_QUEUED),
         new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_STEREO, -1.0f, 0, ZmFormat::STYLE_ANY), false},
        {"another style", new ZmAudioFormat(ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO, 8000.0f, 0, ZmFormat::STYLE_QUEUED),
         new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, -1.0f, 0, ZmFormat::STYLE_DIRECT), false},
    };
    for (Case& c : table) {
        SCOPED_TRACE(c.name);
        Held own(c.own), request(c.request);
        Held result(c.own->match(c.request));
        // Only fit or no fit is checked here; the values of an answer are checked for two pairs
        // below.
        EXPECT_EQ(result.format != nullptr, c.fits);
    }

    // Neither side names a value, so each concrete value read from the answer must be a default
    // that match() filled in.
    Held own(new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, -1.0f, 1, ZmFormat::STYLE_ANY));
    Held request(new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, -1.0f, 0, ZmFormat::STYLE_ANY));
    Held result(own.format->match(request.format));
    auto* audio = static_cast<ZmAudioFormat*>(result.format);
    // The cast above keeps a null pointer null, so checking after it is enough.
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->getFormatType(), ZM_AUDIO_FORMAT);
    EXPECT_EQ(audio->getSampleFormat(), ZM_SAMPLE_16BIT);
    EXPECT_EQ(audio->getChannels(), ZM_CHANNELS_STEREO);
    EXPECT_EQ(audio->getSamplingRate(), 44100.0f);
    EXPECT_EQ(audio->getStreamStyle(), ZmFormat::STYLE_DIRECT);
    // The own format was made with 1 and the request with 0: the difference does not prevent a
    // match, and the own value is the one that survives.
    EXPECT_EQ(audio->getIsStreaming(), 1);

    // Each value here differs from the default seen above: 8 against 16 bit, mono against stereo,
    // 22050 against 44100, queued against direct. A default that overwrote a named value would
    // therefore show.
    Held exact(new ZmAudioFormat(ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO, 22050.0f, 0, ZmFormat::STYLE_QUEUED));
    Held same(new ZmAudioFormat(ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO, 22050.0f, 0, ZmFormat::STYLE_QUEUED));
    Held kept(exact.format->match(same.format));
    auto* k = static_cast<ZmAudioFormat*>(kept.format);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->getSampleFormat(), ZM_SAMPLE_8BIT);
    EXPECT_EQ(k->getChannels(), ZM_CHANNELS_MONO);
    EXPECT_EQ(k->getSamplingRate(), 22050.0f);
    EXPECT_EQ(k->getStreamStyle(), ZmFormat::STYLE_QUEUED);
}

TEST(ZmFormatTest, AFormatOfAnotherTypeNeverMatches) {
    Held video(new ZmVideoFormat(ZM_PIXEL_FORMAT_1));
    Held audio(new ZmAudioFormat(ZM_SAMPLE_ANY, ZM_CHANNELS_ANY, -1.0f, 0, ZmFormat::STYLE_ANY));
    // Asked in both directions, since each class has to test the type of the request before it
    // reads fields that only its own kind has.
    EXPECT_EQ(video.format->match(audio.format), nullptr);
    EXPECT_EQ(audio.format->match(video.format), nullptr);
    EXPECT_EQ(video.format->match(nullptr), nullptr);
}

TEST(ZmFormatTest, BytesPerPixelOfEachLayoutAndOneForAnUnknownOne) {
    // Indexed by the numeric value of the enumerator, so renumbering the pixel formats means
    // reordering this array.
    const long expected[] = {3, 4, 2, 3, 4, 1};
    for (int pf = 0; pf < 6; ++pf) {
        EXPECT_EQ(ZmVideoFormat::getBytesPerPixel(static_cast<ZmPixelFormat_s>(pf)), expected[pf]) << pf;
    }
    // Values beyond either end of the tested range, 7 and -1, must get the fallback of one byte.
    EXPECT_EQ(ZmVideoFormat::getBytesPerPixel(static_cast<ZmPixelFormat_s>(7)), 1);
    EXPECT_EQ(ZmVideoFormat::getBytesPerPixel(static_cast<ZmPixelFormat_s>(-1)), 1);
}

}  // namespace
