#pragma once
// Test clips, and what a HALVORN_AUDIO=wav:FILE recording made of them: clips of noise
// (each sample its own, so that a gap, a repeat or a shift shows), written as PCM WAVE
// files, and the search for a clip in a recording, sample for sample, as the sound device
// mixes it: at 44100 Hz, each output sample taken linearly between the two clip samples
// around its position, at full gain, the channels kept apart.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

struct Clip {
  int rate = 44100;
  int channels = 1;
  std::vector<int16_t> samples;  // interleaved

  size_t frames() const { return samples.size() / size_t(channels); }
  int16_t at(size_t frame, int channel) const { return samples[frame * size_t(channels) + size_t(channel % channels)]; }
  double seconds() const { return double(frames()) / rate; }
};

// seconds of noise at rate, of channels channels, from seed; the first sample is loud, so
// that the clip's start stands out from the silence before it.
inline Clip noiseClip(int rate, int channels, double seconds, uint32_t seed) {
  Clip clip;
  clip.rate = rate;
  clip.channels = channels;
  size_t const count = size_t(std::lround(seconds * rate)) * size_t(channels);
  clip.samples.resize(count);
  uint32_t state = seed * 2654435761u + 12345u;
  for (int16_t& sample : clip.samples) {
    state = state * 1664525u + 1013904223u;
    sample = int16_t(int32_t(state >> 16) % 16000 - 8000);
    if (sample == 0) sample = 1;
  }
  for (int c = 0; c < channels && size_t(c) < count; ++c) clip.samples[size_t(c)] = int16_t(12000 - 3000 * c);
  return clip;
}

// A PCM WAVE file of clip, 16-bit, or 8-bit (each sample's top byte, unsigned).
inline void writeWave(std::string const& path, Clip const& clip, int bits = 16) {
  auto word = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xff);
  };
  uint32_t const bytes = uint32_t(bits / 8);
  uint32_t const data = uint32_t(clip.samples.size()) * bytes;
  std::string out = "RIFF";
  word(out, 36 + data + (data & 1u), 4);
  out += "WAVEfmt ";
  word(out, 16, 4);
  word(out, 1, 2);
  word(out, uint32_t(clip.channels), 2);
  word(out, uint32_t(clip.rate), 4);
  word(out, uint32_t(clip.rate * clip.channels) * bytes, 4);
  word(out, uint32_t(clip.channels) * bytes, 2);
  word(out, uint32_t(bits), 2);
  out += "data";
  word(out, data, 4);
  for (int16_t sample : clip.samples) {
    if (bits == 8)
      out += char(uint8_t((sample >> 8) + 128));
    else
      word(out, uint16_t(sample), 2);
  }
  if (data & 1u) out += '\0';
  std::ofstream(path, std::ios::binary) << out;
}

// A tone of frequency Hz at amplitude, on the channels of mask (bit 0 left, bit 1 right),
// the others silent.
inline Clip toneClip(int rate, int channels, double seconds, double frequency, int mask, double amplitude = 8000) {
  Clip clip;
  clip.rate = rate;
  clip.channels = channels;
  size_t const frames = size_t(std::lround(seconds * rate));
  clip.samples.assign(frames * size_t(channels), 0);
  for (size_t i = 0; i < frames; ++i) {
    auto const value = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * double(i) / rate)));
    for (int c = 0; c < channels; ++c)
      if (mask & (1 << c)) clip.samples[i * size_t(channels) + size_t(c)] = value;
  }
  return clip;
}

// A recording of the device: 44100 Hz 16-bit stereo.
struct Recording {
  static constexpr int kRate = 44100;
  std::vector<int16_t> samples;  // interleaved left, right

  size_t frames() const { return samples.size() / 2; }
  int16_t at(size_t frame, int channel) const { return samples[frame * 2 + size_t(channel)]; }
  bool silentAt(size_t frame) const { return at(frame, 0) == 0 && at(frame, 1) == 0; }
  // The first frame at or after from that is not silent; frames() when there is none.
  size_t soundFrom(size_t from) const {
    while (from < frames() && silentAt(from)) ++from;
    return from;
  }

  static Recording read(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording recording;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
      std::string const id = bytes.substr(at, 4);
      uint32_t size = 0;
      for (int i = 0; i < 4; ++i) size |= uint32_t(uint8_t(bytes[at + 4 + size_t(i)])) << (8 * i);
      if (id == "data") {
        size_t const end = std::min(bytes.size(), at + 8 + size);
        for (size_t i = at + 8; i + 1 < end; i += 2)
          recording.samples.push_back(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8));
        break;
      }
      at += 8 + size + (size & 1u);
    }
    return recording;
  }
};

// The level of a tone of frequency Hz on channel (0 left, 1 right, 2 both) in count frames
// of recording from frame from (Goertzel): about the tone's amplitude when it sounds there.
inline double toneLevel(Recording const& recording, size_t from, size_t count, double frequency, int channel) {
  double const w = 2 * M_PI * frequency / Recording::kRate;
  double const k = 2 * std::cos(w);
  double s1 = 0;
  double s2 = 0;
  size_t n = 0;
  for (size_t i = from; i < from + count && i < recording.frames(); ++i, ++n) {
    double const x = channel == 2 ? 0.5 * (recording.at(i, 0) + recording.at(i, 1)) : recording.at(i, channel);
    double const s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  if (n == 0) return 0;
  double const power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / double(n);
}

// The largest magnitude of channel's samples in count frames from frame from.
inline int peakOf(Recording const& recording, size_t from, size_t count, int channel) {
  int peak = 0;
  for (size_t i = from; i < from + count && i < recording.frames(); ++i)
    peak = std::max(peak, std::abs(int(recording.at(i, channel))));
  return peak;
}

// Where a clip was found in a recording, and how far it matched.
struct ClipMatch {
  bool found = false;
  size_t start = 0;    // the recording's frame that holds the clip's first sample
  size_t matched = 0;  // frames that matched from start on
  size_t expected = 0;
  std::string problem;
};

// The device's mix of clip, one output frame after another, from its first sample taken at
// phase (in 1/44100ths of a clip sample) on: looping, or followed by silence.
class ClipMix {
public:
  ClipMix(Clip const& clip, uint32_t phase, bool looping) : clip_(clip), phase_(phase), looping_(looping) {}
  bool ended() const { return ended_; }
  // The next output frame's value on channel 0 and 1.
  void next(int32_t out[2]) {
    size_t const total = clip_.frames();
    size_t const after = frame_ + 1 < total ? frame_ + 1 : (looping_ ? 0 : total);
    float const t = float(phase_) / float(Recording::kRate);
    for (int c = 0; c < 2; ++c) {
      float l = clip_.at(frame_, c);
      float const b = after < total ? float(clip_.at(after, c)) : 0.0f;
      l += (b - l) * t;
      out[c] = int32_t(std::lround(l));
    }
    phase_ += uint32_t(clip_.rate);
    while (phase_ >= uint32_t(Recording::kRate)) {
      phase_ -= uint32_t(Recording::kRate);
      if (++frame_ >= total) {
        if (!looping_) ended_ = true;
        frame_ = 0;
      }
    }
  }

private:
  Clip const& clip_;
  size_t frame_ = 0;
  uint32_t phase_;
  bool looping_;
  bool ended_ = false;
};

// Looks for clip at the first sound of the recording at or after from, and matches it
// sample for sample (within one step of rounding) for length frames of output, or, when
// length is 0, for the whole clip once. Silence before the sound is not looked at.
inline ClipMatch findClip(Recording const& recording, Clip const& clip, size_t from, bool looping, size_t length) {
  ClipMatch match;
  size_t const sound = recording.soundFrom(from);
  if (sound >= recording.frames()) {
    match.problem = "no sound at or after frame " + std::to_string(from);
    return match;
  }
  size_t const whole = size_t(std::floor(double(clip.frames()) * Recording::kRate / clip.rate));
  match.expected = length > 0 ? length : whole;
  // Phases the device can be at when it reaches a clip sample.
  uint32_t const step = std::gcd(uint32_t(clip.rate), uint32_t(Recording::kRate));
  auto compare = [&](size_t start, uint32_t phase, size_t count) {
    ClipMix mix(clip, phase, looping);
    size_t good = 0;
    for (size_t i = 0; i < count && start + i < recording.frames() && !mix.ended(); ++i) {
      int32_t expected[2];
      mix.next(expected);
      bool const same = std::abs(expected[0] - recording.at(start + i, 0)) <= 1 &&
                        std::abs(expected[1] - recording.at(start + i, 1)) <= 1;
      if (!same) break;
      ++good;
    }
    return good;
  };
  size_t best = 0;
  // The first sound may be the step between silence and the clip's first sample.
  for (size_t start = sound; start <= sound + 1; ++start) {
    for (uint32_t phase = 0; phase < uint32_t(Recording::kRate); phase += step) {
      size_t const good = compare(start, phase, 256);
      if (good > best) {
        best = good;
        match.start = start;
        uint32_t const found = phase;
        match.matched = compare(start, found, match.expected);
      }
    }
  }
  // The last frames of a clip that ends meet whatever follows it.
  size_t const needed = looping || length > 0 ? match.expected : match.expected - 2;
  match.found = match.matched >= needed;
  if (!match.found)
    match.problem = best == 0 ? "no match at the sound found at frame " + std::to_string(sound)
                              : "the clip from frame " + std::to_string(match.start) + " matched for " +
                                    std::to_string(match.matched) + " of " + std::to_string(match.expected) +
                                    " frames";
  return match;
}

// A clip of a world made by clipsWorld: its file, its AudioClip's other fields and when it
// starts, in seconds after the world's first time event.
struct PlannedClip {
  Clip clip;
  int bits = 16;
  std::string fields;
  double start = 0;
};

// Writes clip0.wav, clip1.wav ... beside world, and world: one Sound a clip, heard alike
// everywhere, and a Script that, at the world's first time event t, starts each clip at t
// plus its start (the starts set ahead of time, together with what they route to).
inline void clipsWorld(std::filesystem::path const& world, std::vector<PlannedClip> const& clips) {
  std::string sounds;
  std::string fields;
  std::string body;
  std::string routes;
  for (size_t i = 0; i < clips.size(); ++i) {
    std::string const n = std::to_string(i);
    writeWave((world.parent_path() / ("clip" + n + ".wav")).string(), clips[i].clip, clips[i].bits);
    sounds += "Sound { source DEF C" + n + " AudioClip { url \"clip" + n + ".wav\" " + clips[i].fields +
              " } spatialize FALSE minFront 100 minBack 100 maxFront 200 maxBack 200 }\n";
    fields += "  eventOut SFTime start" + n + "\n";
    char delay[32];
    std::snprintf(delay, sizeof delay, "%.6f", clips[i].start);
    body += "start" + n + " = t + " + delay + "; ";
    routes += "ROUTE S.start" + n + " TO C" + n + ".set_startTime\n";
  }
  std::ofstream(world) << "#VRML V2.0 utf8\nViewpoint { position 0 0 0.5 }\n" + sounds +
                              "DEF Clock TimeSensor { loop TRUE cycleInterval 1000 }\n"
                              "DEF S Script {\n  eventIn SFTime go\n  field SFBool done FALSE\n" +
                              fields + "  url \"javascript: function go(t) { if (done) return; done = true; " + body +
                              "}\"\n}\nROUTE Clock.time TO S.go\n" + routes;
}
