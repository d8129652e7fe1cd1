/*
 * Makes media files by building ffmpeg command lines and running them through the shell; a maker
 * that uses ffmpeg returns the file's path, or an empty string when the command did not exit with
 * 0. The picture movies draw on one colour list, which also fixes their length. All files go into
 * one folder created on first use, so asking again for the same name overwrites the earlier file.
 */
#include "TestMovies.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Each colour becomes a labelled source of 0.25 s at 20 frames a second, so 5 frames; concat then
// joins them as [v]. At 64x48 the first entry gives "color=c=0xdc1e1e:s=64x48:r=20:d=0.25[c0];",
// and six entries make 1.5 s.
std::string colourChain(int width, int height) {
    std::string chain;
    std::string labels;
    char part[160];
    int n = 0;
    for (const TestColour& c : TestMovies::colours()) {
        std::snprintf(part, sizeof part, "color=c=0x%02x%02x%02x:s=%dx%d:r=20:d=0.25[c%d];", c.r, c.g, c.b, width,
                      height, n);
        chain += part;
        labels += "[c" + std::to_string(n++) + "]";
    }
    return chain + labels + "concat=n=" + std::to_string(n) + ":v=1:a=0[v]";
}

// The path is quoted here but the arguments go to the shell as they are, so callers quote filter
// graphs themselves: their brackets and semicolons mean something to the shell.
std::string run(const std::string& arguments, const std::string& path) {
    std::string command = "ffmpeg -v error -nostdin -y " + arguments + " '" + path + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

}  // namespace

const std::vector<TestColour>& TestMovies::colours() {
    static const std::vector<TestColour> list = {
        {220, 30, 30}, {30, 200, 40}, {40, 50, 210}, {230, 220, 40}, {240, 240, 240}, {20, 20, 20}};
    return list;
}

std::string TestMovies::folder() {
    static std::string path = [] {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/halvorn-movies-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return path;
}

std::string TestMovies::pictures(int width, int height) {
    std::string path = folder() + "/pictures" + std::to_string(width) + "x" + std::to_string(height) + ".avi";
    // The MPEG-4 encoder keeps to even sides; odd ones are kept by a lossless codec.
    const char* codec = width % 2 || height % 2 ? "-c:v ffv1 -pix_fmt bgr0" : "-c:v mpeg4 -q:v 1";
    return run("-filter_complex '" + colourChain(width, height) + "' -map '[v]' " + codec, path);
}

std::string TestMovies::tone(const char* name, const char* codec) {
    std::string path = folder() + "/" + name;
    return run(std::string("-f lavfi -i sine=frequency=1000:duration=1:sample_rate=22050 -c:a ") + codec, path);
}

std::string TestMovies::picturesAndTone() {
    std::string path = folder() + "/both.avi";
    // The tone lasts 1.5 s to match six colours of 0.25 s. The filter graph has no input files,
    // which leaves the sine as input 0 for -map 0:a.
    return run("-filter_complex '" + colourChain(64, 48) +
                   "' -f lavfi -i sine=frequency=1000:duration=1.5:sample_rate=22050 -map '[v]' -map 0:a -c:v mpeg4 "
                   "-q:v 1 -c:a pcm_s16le -shortest",
               path);
}

std::string TestMovies::textNamed(const char* name) {
    std::string path = folder() + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(path) << "This is a text file, not a movie.\n";
    return path;
}
