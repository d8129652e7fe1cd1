/*
 * Checks the index lists of indexed face and line sets against their data and reports which data
 * parts cannot be used. From the request bits, run plans which parts to look at again, clears
 * their old marks in unusable, then checks the coordinates and after them normals, colors and
 * texture coordinates. A pass stops at its first invalid entry with a warning and run marks that
 * part, while the other parts are still checked. Marks of parts not looked at again carry over, so
 * the word must be kept between runs.
 */
#include "ZpIndexListCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "ZpLog.h"

ZpIndexListCheck::Kind const ZpIndexListCheck::kFaceSet{"IndexedFaceSet", true, 3};
ZpIndexListCheck::Kind const ZpIndexListCheck::kFaceSet2D{"IndexedFaceSet2D", true, 2};
// The minimum of 0 means no line is ever reported as too short, and false makes warn send
// 0xFFFFFFFF in place of the codes.
ZpIndexListCheck::Kind const ZpIndexListCheck::kLineSet{"IndexedLineSet", false, 0};

// What one data part calls itself in messages, and its codes (0 where the part has no
// such message).
struct ZpIndexListCheck::Topic {
  uint32_t bit;
  uint32_t indexBit;
  char const* indexName;
  char const* bindingName;
  char const* noData;      // what is missing, after "but no"
  char const* valueNoun;   // "too few <noun> values"
  uint32_t sharedNoData;
  uint32_t ownNoData;
  uint32_t tooFewValues;
  uint32_t tooFewIndex;
  uint32_t sharedInvalid;
  uint32_t ownInvalid;
  uint32_t perFaceNegative;
  uint32_t negativeAgainstPositive;
  uint32_t misaligned;
};

namespace {

ZpIndexListCheck::Topic const normalTopic{
    ZpIndexListCheck::kNormals, ZpIndexListCheck::kNormalIndex, "normalIndex", "normalPerVertex",
    "normals in the Normal node", "normal", 0x80000633, 0x80000634, 0x80000635, 0x80000636, 0x80000637,
    0x80000638, 0x80000639, 0x8000063A, 0x8000063B};
ZpIndexListCheck::Topic const colorTopic{
    ZpIndexListCheck::kColors, ZpIndexListCheck::kColorIndex, "colorIndex", "colorPerVertex",
    "colors in the Color node", "color", 0x8000063C, 0x8000063D, 0x8000063E, 0x8000063F, 0x80000640,
    0x80000641, 0x80000642, 0x80000643, 0x80000644};
// With no binding name and no value noun, this part must come in with perVertex set: the per-face
// messages would print those null names.
ZpIndexListCheck::Topic const texCoordTopic{
    ZpIndexListCheck::kTexCoords, ZpIndexListCheck::kTexCoordIndex, "texCoordIndex", nullptr,
    "coordinates in the TextureCoordinate node", nullptr, 0x80000645, 0x80000646, 0, 0x80000647, 0x80000648,
    0x80000649, 0, 0x8000064A, 0x8000064B};

constexpr uint32_t kShortFace = 0x80000632;
constexpr uint32_t kBadCoordIndex = 0x80000631;

int length(std::span<int32_t const> list) { return static_cast<int>(list.size()); }

}  // namespace

int ZpIndexListCheck::countFaces(std::span<int32_t const> list) {
  int faces = 0;
  for (int32_t const entry : list)
    if (entry < 0) ++faces;
  // The last face may lack its -1: 0 1 2 -1 3 4 5 has one end mark but counts as two faces.
  if (!list.empty() && list.back() >= 0) ++faces;
  return faces;
}

void ZpIndexListCheck::warn(uint32_t code, char const* format, ...) const {
  char tail[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(tail, sizeof tail, format, args);
  va_end(args);
  ZpLog::postWarn(kind_.ownCodes ? code : 0xFFFFFFFFu, "%s %s", kind_.name, tail);
}

bool ZpIndexListCheck::run(Input const& input, uint32_t& unusable) const {
  uint32_t const request = input.request;
  bool const coordIndexChanged = (request & kCoordIndex) != 0;

  struct Plan {
    Topic const* topic;
    Data const* data;
    bool shared;
    bool range;
    bool align;
  };
  auto plan = [&](Topic const& topic, Data const& data) {
    bool const own = !data.index.empty();
    bool const shared = !own && data.perVertex;
    // A changed coordIndex also matters to a part that borrows it as its own index, and to
    // per-face data, whose needed count follows the number of faces.
    bool const range = (request & (topic.bit | topic.indexBit)) != 0 ||
                       (coordIndexChanged && (shared || !data.perVertex));
    bool const align = data.perVertex && own && ((request & topic.indexBit) != 0 || coordIndexChanged);
    return Plan{&topic, &data, shared, range, align};
  };
  Plan const plans[] = {plan(normalTopic, input.normals), plan(colorTopic, input.colors),
                        plan(texCoordTopic, input.texCoords)};
  bool const coordPassRuns = (request & (kCoords | kCoordIndex)) != 0;

  // A mark goes whenever its part is looked at again, so that a mended list is used.
  if (coordPassRuns) unusable &= ~kCoords;
  for (Plan const& p : plans)
    if (p.range || p.align) unusable &= ~p.topic->bit;
  // Index bits are never set here; a bad index list marks the data part it belongs to.
  unusable &= ~(kCoordIndex | kColorIndex | kNormalIndex | kTexCoordIndex);

  // Set after the clearing above, so a part without its array is marked on every run, whatever was
  // requested.
  if (input.coordsPresent && input.coordsNoArray) unusable |= kCoords;
  for (Plan const& p : plans)
    if (p.data->present && p.data->noArray) unusable |= p.topic->bit;

  // The passes below need a non-empty list: coordPass reads its last entry.
  if (input.coordIndex.empty()) return false;

  if (coordPassRuns && (unusable & kCoords) == 0 && !coordPass(input)) unusable |= kCoords;

  int const faces = countFaces(input.coordIndex);
  for (Plan const& p : plans) {
    if (!p.data->present || (unusable & p.topic->bit) != 0) continue;
    std::span<int32_t const> const index = p.shared ? input.coordIndex : p.data->index;
    if (p.range && !rangePass(*p.topic, *p.data, input.coordIndex, faces)) {
      unusable |= p.topic->bit;
      continue;
    }
    if (p.align && !alignPass(*p.topic, index, input.coordIndex)) unusable |= p.topic->bit;
  }
  return true;
}

bool ZpIndexListCheck::coordPass(Input const& input) const {
  std::span<int32_t const> const list = input.coordIndex;
  int const count = length(list);
  int faceStart = 0;
  // One position past the end stands for the -1 that an open last face lacks.
  int const end = list.back() >= 0 ? count + 1 : count;
  // For 0 1 2 -1 3 4 the count is 6 and end is 7: position 6 reads as -1, closes the face begun at
  // 4 and finds 2 entries, too few for an IndexedFaceSet.
  for (int i = 0; i < end; ++i) {
    int32_t const value = i < count ? list[static_cast<size_t>(i)] : -1;
    if (value >= input.points) {
      warn(kBadCoordIndex, "has an invalid coordIndex value (element %d is %d, maximum value is %d)", i, value,
           input.points - 1);
      return false;
    }
    if (value >= 0) continue;
    // A short face is only reported; the coordinates stay usable. Two end marks in a row make a
    // face of no entries.
    if (i - faceStart < kind_.minimumEntries)
      warn(kShortFace, "has a face defined with less than %d vertices (starting with element %d)",
           kind_.minimumEntries, faceStart);
    faceStart = i + 1;
  }
  return true;
}

bool ZpIndexListCheck::rangePass(Topic const& topic, Data const& data, std::span<int32_t const> coordIndex,
                                 int faces) const {
  bool const own = !data.index.empty();
  bool const shared = !own && data.perVertex;
  std::span<int32_t const> const list = shared ? coordIndex : data.index;
  if (data.count == 0 && !list.empty()) {
    if (shared)
      warn(topic.sharedNoData, "has %s values (using the coordIndex values) but no %s", topic.indexName,
           topic.noData);
    else
      warn(topic.ownNoData, "has %s values but no %s", topic.indexName, topic.noData);
    return false;
  }
  if (data.perVertex) {
    // End marks count too: a coordIndex of 0 1 2 -1 needs four entries, the -1 included.
    if (own && length(list) < length(coordIndex)) {
      warn(topic.tooFewIndex, "has too few %s values (have %d, need %d)", topic.indexName, length(list),
           length(coordIndex));
      return false;
    }
  } else if (own) {
    if (length(list) < faces) {
      warn(topic.tooFewIndex, "has too few %s values (have %d, need %d)", topic.indexName, length(list), faces);
      return false;
    }
  } else if (data.count < faces) {
    warn(topic.tooFewValues, "has too few %s values (have %d, need %d)", topic.valueNoun, data.count, faces);
    return false;
  }
  // Entries beyond those needed are checked as well, so a bad surplus value also rejects the part.
  // Without an own index, per-face data has an empty list here and the loop does nothing.
  for (size_t i = 0; i < list.size(); ++i) {
    int32_t const value = list[i];
    int const position = static_cast<int>(i);
    if (value >= data.count) {
      if (shared)
        warn(topic.sharedInvalid,
             "has an invalid coordIndex value for use as a %s (element %d is %d, maximum value is %d)",
             topic.indexName, position, value, data.count - 1);
      else
        warn(topic.ownInvalid, "has an invalid %s value (element %d is %d, maximum value is %d)", topic.indexName,
             position, value, data.count - 1);
      return false;
    }
    // Per vertex a negative entry is an end mark, whose place in an own list alignPass checks; per
    // face nothing needs ending, so it is an error.
    if (value < 0 && !data.perVertex) {
      warn(topic.perFaceNegative, "has an invalid %s value for %s = FALSE (element %d is %d)", topic.indexName,
           topic.bindingName, position, value);
      return false;
    }
  }
  return true;
}

bool ZpIndexListCheck::alignPass(Topic const& topic, std::span<int32_t const> index,
                                 std::span<int32_t const> coordIndex) const {
  size_t const both = std::min(index.size(), coordIndex.size());
  for (size_t i = 0; i < both; ++i) {
    int const position = static_cast<int>(i);
    // Against 0 1 2 -1, the list 0 1 -1 2 fails here at element 2, while 0 1 2 3 fails in the test
    // below at element 3.
    if (index[i] < 0 && coordIndex[i] >= 0) {
      warn(topic.negativeAgainstPositive,
           "has a negative %s value and a positive corresponding coordIndex value (element %d)", topic.indexName,
           position);
      return false;
    }
    if (index[i] >= 0 && coordIndex[i] < 0) {
      warn(topic.misaligned, "has %s values that do not line up with the coordIndex values (element %d)",
           topic.indexName, position);
      return false;
    }
  }
  return true;
}
