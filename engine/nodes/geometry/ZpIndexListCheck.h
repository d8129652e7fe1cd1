#pragma once

#include <cstdint>
#include <span>

// The consistency check that the indexed geometries run on their index lists before
// a build: coordIndex against the points, and the normal, colour and texture lists
// (each the node's own list or coordIndex itself) against their data. Each problem is
// logged once per check; a part found unusable is marked in the unusable word and
// left out of the build by the node. Only the passes that the request word names run,
// so a change of one list re-checks that list alone.
class ZpIndexListCheck {
public:
  // Part bits, the same as the geometry change bits.
  static constexpr uint32_t kColors = 0x008;
  static constexpr uint32_t kCoords = 0x010;
  static constexpr uint32_t kTexCoords = 0x020;
  static constexpr uint32_t kNormals = 0x040;
  static constexpr uint32_t kCoordIndex = 0x080;
  static constexpr uint32_t kColorIndex = 0x100;
  static constexpr uint32_t kNormalIndex = 0x200;
  static constexpr uint32_t kTexCoordIndex = 0x400;
  static constexpr uint32_t kAll = 0x7F8;

  // How one node kind reports.
  struct Kind {
    char const* name;      // starts every message
    bool ownCodes;         // the face-set codes; otherwise -1 for every message
    int minimumEntries;    // a shorter face warns; 0 for none
  };
  static Kind const kFaceSet;
  static Kind const kFaceSet2D;
  static Kind const kLineSet;

  // One data part: its node (absent, or present with count values, or present with
  // no render array), its own index list and its binding.
  struct Data {
    bool present = false;
    bool noArray = false;
    int count = 0;
    std::span<int32_t const> index;
    bool perVertex = true;
  };

  struct Input {
    uint32_t request = 0;
    std::span<int32_t const> coordIndex;
    bool coordsPresent = false;
    bool coordsNoArray = false;
    int points = 0;
    Data normals;
    Data colors;
    Data texCoords;
  };

  explicit ZpIndexListCheck(Kind const& kind) : kind_(kind) {}

  // Runs the passes that input.request names, updating unusable (part bits 0x08 to
  // 0x40). False, with nothing logged, for an empty coordIndex.
  bool run(Input const& input, uint32_t& unusable) const;

  // Faces (polylines) in list: every negative entry closes one, and a list that does not
  // end with a negative entry has one more.
  static int countFaces(std::span<int32_t const> list);

  // The texts and codes of one data part (defined with the check).
  struct Topic;

private:
  bool coordPass(Input const& input) const;
  // Count and range of one part; false when it found the part unusable.
  bool rangePass(Topic const& topic, Data const& data, std::span<int32_t const> coordIndex, int faces) const;
  bool alignPass(Topic const& topic, std::span<int32_t const> index, std::span<int32_t const> coordIndex) const;
  void warn(uint32_t code, char const* format, ...) const __attribute__((format(printf, 3, 4)));

  Kind const& kind_;
};
