#pragma once
// Media files made at test time by the ffmpeg tool (only as a maker of test data) in a
// private folder: pictures of solid colours changing every 0.25 s, a 1 kHz tone, or both.
#include <string>
#include <vector>

struct TestColour {
    unsigned char r, g, b;
};

class TestMovies {
public:
    // The colours of the picture movies, one per 0.25 s.
    static const std::vector<TestColour>& colours();

    // Paths of the made files; empty when the tool failed.
    static std::string pictures(int width, int height);
    // codec: the ffmpeg tool's output options for the sound.
    static std::string tone(const char* name, const char* codec);
    static std::string picturesAndTone();
    // A file of plain text under a media name.
    static std::string textNamed(const char* name);
    static std::string folder();
};
