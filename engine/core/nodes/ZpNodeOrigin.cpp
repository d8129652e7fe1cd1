/*
 * Keeps two process-wide tables behind one mutex, file names numbered from 1 and DEF names by node
 * address, and joins them into message text about a node. fileIndex gives the small number a node
 * stores, and fileName turns it back into text when a message is built. The line, file number and
 * prototype come from the node itself, read outside the lock.
 */
#include "ZpNodeOrigin.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "VbName.h"
#include "VbString.h"
#include "ZpNode.h"
#include "ZpVProto.h"

namespace {

// A file URL can be a whole data: URL; messages show its beginning.
constexpr size_t kFileShown = 200;

struct Origins {
  std::mutex mutex;
  std::vector<std::string> files;  // index i + 1
  // Keyed by address: an entry left behind would give its name to a later node at the same
  // address.
  std::unordered_map<ZpNode const*, std::string> names;
};

// Never destroyed: nodes may be released by static destructors after this file's.
Origins& origins() {
  static Origins* all = new Origins;
  return *all;
}

}  // namespace

uint8_t ZpNodeOrigin::fileIndex(VbString const& file) {
  if (file.isEmpty()) return 0;
  // Kept as shown: a data: URL can hold a whole world.
  std::string const& whole = file.str();
  // Cut before the search, so two names over 200 characters that begin alike share one index.
  std::string const shown = whole.size() > kFileShown ? whole.substr(0, kFileShown) + "..." : whole;
  Origins& all = origins();
  std::lock_guard<std::mutex> lock(all.mutex);
  for (size_t i = 0; i < all.files.size(); ++i)
    if (all.files[i] == shown) return static_cast<uint8_t>(i + 1);
  // The 255th file gets index 255, the largest a uint8_t holds; 0 stays free to mean no file.
  if (all.files.size() >= 255) return 0;
  all.files.push_back(shown);
  return static_cast<uint8_t>(all.files.size());
}

std::string ZpNodeOrigin::fileName(uint8_t index) {
  Origins& all = origins();
  std::lock_guard<std::mutex> lock(all.mutex);
  return index >= 1 && index <= all.files.size() ? all.files[index - 1u] : std::string();
}

void ZpNodeOrigin::keepName(ZpNode const* node, VbString const& name) {
  Origins& all = origins();
  std::lock_guard<std::mutex> lock(all.mutex);
  all.names[node] = name.str();
}

void ZpNodeOrigin::forgetName(ZpNode const* node) {
  Origins& all = origins();
  std::lock_guard<std::mutex> lock(all.mutex);
  // Does nothing for a node that never had a name.
  all.names.erase(node);
}

std::string ZpNodeOrigin::describe(ZpNode const* node) {
  if (node == nullptr) return {};
  ZpVProto const* const proto = node->getProto();
  return describeAs(node, proto != nullptr ? proto->getName().getString() : "node");
}

// node must not be null; both callers test it first.
std::string ZpNodeOrigin::describeAs(ZpNode const* node, std::string const& type) {
  std::string text = type;
  {
    // The block ends the lock before fileName takes the same mutex, which is not recursive.
    Origins& all = origins();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto const named = all.names.find(node);
    if (named != all.names.end()) text += " '" + named->second + "'";
  }
  if (node->getOriginLine() == 0) return text;
  text += " at line " + std::to_string(node->getOriginLine());
  std::string const file = fileName(node->getOriginFile());
  if (!file.empty()) text += " of '" + file + "'";
  return text;
}

std::string ZpNodeOrigin::ownerText(ZpNode const* node) {
  return node != nullptr && node->getOriginLine() != 0 ? describe(node) : std::string();
}

std::string ZpNodeOrigin::ownerText(ZpNode const* node, std::string const& type) {
  return node != nullptr && node->getOriginLine() != 0 ? describeAs(node, type) : std::string();
}
