/*
 * Checks the file source through its public calls: the lookup of the MIME type, the URL and local
 * file name built from the path, and the fixed answers of the transport calls. Each test builds
 * its own sources on the stack, so no state passes between tests. The source handles the path only
 * as text, so the files named here need not exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZmFilenameDataSource.h"

namespace {

// A row gets "text/html" only if no table word begins its extension: "mp3" shares two letters with
// mpa, mpeg and mpg but has none of them whole, and the empty extension of "trailingdot." is begun
// by no word.
TEST(ZmFilenameDataSourceTest, TheMimeTypeComesFromTheFirstTableWordThatBeginsTheExtension) {
    struct Case {
        const char* path;
        const char* mime;
    } table[] = {
        {"/media/sound.wav", "audio/wav"},
        {"/media/sound.WAV", "audio/wav"},       // through the second key
        {"/media/sound.Wav", "text/html"},       // the test is case-sensitive
        {"/media/tune.mid", "x-music/x-midi"},
        {"/media/tune.MID", "text/html"},        // the second key MIDI is longer
        {"/media/tune.MIDI", "x-music/x-midi"},
        {"/media/movie.mpeg2", "video/mpeg"},    // a word that begins the extension
        {"/media/song.mp3", "text/html"},
        {"/media/sound.aiff", "audio/aiff"},     // "aif" comes first
        {"/media/clip.qt", "video/quicktime"},
        {"/media/clip.mov", "video/quicktime"},
        {"/media/clip.mps", "video/x-mpeg-system"},
        {"/media/picture.gif", "image/gif"},
        {"/media/audio.mpa", "audio/mpeg"},
        {"/media/noextension", "text/html"},
        {"/media.d/wav", "text/html"},           // the last dot decides
        {"archive.tar.gif", "image/gif"},
        {"trailingdot.", "text/html"},
    };
    for (const Case& c : table) {
        ZmFilenameDataSource source(c.path);
        // The streamed path names the failing row, since the loop goes on after a failure.
        EXPECT_STREQ(source.getContentName(), c.mime) << c.path;
    }
}

TEST(ZmFilenameDataSourceTest, TheUrlIsTheFileSchemeBeforeACopyOfThePath) {
    for (const char* path : {"/tmp/a b/sound.wav", "relative/clip.mov", "C:\\media\\x.mid"}) {
        std::string copy = path;
        ZmFilenameDataSource source(copy.c_str());
        // Overwrites the caller's buffer at the same length, so a source that had kept the pointer
        // would show x's below.
        copy.assign(copy.size(), 'x');
        EXPECT_EQ(std::string(source.getURL()), std::string("file:") + path);
        EXPECT_STREQ(source.getLocalFileName(), path);
    }
    ZmFilenameDataSource none(nullptr);
    EXPECT_STREQ(none.getURL(), "file:");
    EXPECT_EQ(none.getLocalFileName(), nullptr);
    EXPECT_STREQ(none.getContentName(), "text/html");
}

TEST(ZmFilenameDataSourceTest, APullSourceThatPlayersOpenThemselves) {
    ZmFilenameDataSource source("/media/sound.wav");
    EXPECT_EQ(source.getSourceType(), ZmDataSource::kPull);
    EXPECT_EQ(source.getManager(), nullptr);
    EXPECT_EQ(source.connect(), ZM_OK);
    EXPECT_EQ(source.start(), ZM_OK);
    EXPECT_EQ(source.stop(), ZM_OK);
    EXPECT_EQ(source.close(), ZM_OK);
    EXPECT_EQ(source.dataAvailable(), 1);
    EXPECT_EQ(source.getPosition(), 0);
    // The argument is ignored; getPosition would still return 0.
    EXPECT_EQ(source.setPosition(99), ZM_OK);
    char buffer[8];
    long count = sizeof buffer;
    EXPECT_EQ(source.read(buffer, &count), ZM_FAIL);
}

}  // namespace
