/*
 * Manages the single memory block behind a list field, a Header with count, capacity and byte size
 * followed by the elements, and the list's dealings with routes. Growth passes through checkSize
 * and grownCapacity to allocateBuffer or resizeBuffer, and ensureSpace then constructs the new
 * elements. A refusal is logged or, inside a QuietRefusals scope, just noted in a flag of the
 * thread. On the route side, currentList finds the list that holds the value, the take-over
 * methods copy it here, and acceptAndPush asks the node before sending an event.
 */
#include "MField.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ZpEventCascade.h"
#include "ZpLargeBlocks.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpRouteList.h"
#include "ZpSizeSetting.h"

namespace {

struct Quiet {
  bool on = false;
  bool refused = false;
};
thread_local Quiet t_quiet;

}  // namespace

char const* const MField::kLimitSetting = "HALVORN_LIST_LIMIT";

size_t MField::maxBytes() {
  // Read once: every growth of every list asks.
  static size_t const bytes = static_cast<size_t>(
      // The count of a list is 32-bit whatever the setting says.
      std::min<uint64_t>(ZpSizeSetting(kLimitSetting, kDefaultMaxBytes).get(), uint64_t{1} << 40));
  return bytes;
}

// Scopes nest: the flag is cleared here so that refused() speaks for this scope alone, and the
// destructor merges it with the saved one, so an outer scope also learns of an inner refusal.
MField::QuietRefusals::QuietRefusals() : outerQuiet_(t_quiet.on), outerRefused_(t_quiet.refused) {
  t_quiet.on = true;
  t_quiet.refused = false;
}

MField::QuietRefusals::~QuietRefusals() {
  t_quiet.on = outerQuiet_;
  t_quiet.refused = outerRefused_ || t_quiet.refused;
}

bool MField::QuietRefusals::refused() const { return t_quiet.refused; }

// Frees bytes and runs no element destructors. Types whose elements own something release them in
// their own destructor, after which buffer_ is null and this does nothing.
MField::~MField() { freeBuffer(releaseBuffer()); }

void MField::destroy(ZpNodeAuditor*) { freeBuffer(releaseBuffer()); }

// Detaches the block, which the caller must then free or keep; the list is empty from here on.
MField::Header* MField::releaseBuffer() {
  Header* const buffer = buffer_;
  buffer_ = nullptr;
  return buffer;
}

void MField::freeBuffer(Header* buffer) {
  if (buffer != nullptr) ZpLargeBlocks::release(buffer, buffer->bytes);
}

MField::Header* MField::resizeBuffer(Header* buffer, int capacity) const {
  size_t const bytes = headerSize + static_cast<size_t>(capacity) * elementSize();
  // The buffer must not be null, as its byte size is read. The count comes along with the old
  // contents, so just capacity and bytes are rewritten. On failure the callers go on using the old
  // block, so buffer_ is replaced on success alone.
  auto* resized = static_cast<Header*>(ZpLargeBlocks::resize(buffer, buffer->bytes, bytes));
  if (resized == nullptr) return nullptr;
  resized->capacity = capacity;
  resized->bytes = bytes;
  return resized;
}

bool MField::checkSize(int n) const {
  // Five spare elements are added on growth; keep them inside the limit too.
  if (n >= 0 && static_cast<size_t>(n) + 5 <= maxBytes() / elementSize()) return true;
  if (t_quiet.on) {
    t_quiet.refused = true;
    return false;
  }
  char limit[32];
  ZpLog::postError(0xc0000711u, "%s list of %d elements refused: bad or too large a size (%s=%s bytes)",
                   getTypeString(getType()), n, kLimitSetting, ZpSizeSetting::text(maxBytes(), limit));
  return false;
}

MField::Header* MField::allocateBuffer(int capacity) const {
  size_t const bytes = headerSize + static_cast<size_t>(capacity) * elementSize();
  auto* buffer = static_cast<Header*>(ZpLargeBlocks::allocate(bytes));
  if (buffer == nullptr) {
    if (t_quiet.on) t_quiet.refused = true;
    else ZpLog::postError(0xc0000712u, "%s list of %d elements: out of memory", getTypeString(getType()), capacity);
    return nullptr;
  }
  buffer->count = 0;
  buffer->capacity = capacity;
  buffer->bytes = bytes;
  return buffer;
}

int MField::grownCapacity(int n) const {
  int64_t const limit = std::min<int64_t>(static_cast<int64_t>(maxBytes() / elementSize()), INT32_MAX);
  int64_t const half = buffer_ != nullptr ? int64_t{buffer_->capacity} + buffer_->capacity / 2 : 0;
  // Takes the larger of five spare elements and half as much again: capacity 100 asked for 101
  // gives max(106, 150) = 150, capacity 6 asked for 7 gives max(12, 9) = 12.
  return static_cast<int>(std::min(std::max<int64_t>(int64_t{n} + 5, half), limit));
}

bool MField::ensureSpace(int n) {
  if (n == 0) {
    // Goes through the virtual destroy, so a derived list can release its elements, though with a
    // null holder.
    destroy(nullptr);
    return true;
  }
  if (!checkSize(n)) return false;
  if (buffer_ == nullptr) {
    buffer_ = allocateBuffer(n + 5);
    if (buffer_ == nullptr) return false;
  } else if (buffer_->capacity < n) {
    // Elements of the generic lists are plain bytes, so the block may move them.
    Header* const grown = resizeBuffer(buffer_, grownCapacity(n));
    if (grown == nullptr) {
      if (t_quiet.on) t_quiet.refused = true;
      else ZpLog::postError(0xc0000712u, "%s list of %d elements: out of memory", getTypeString(getType()), n);
      return false;
    }
    buffer_ = grown;
  }
  // The gap up to n is constructed too: asking for 8 in a list of 3 makes elements 3 to 7. The
  // count is raised here and not lowered; shrinking is left to setLocalNum.
  for (int i = buffer_->count; i < n; ++i) constructElement(elementAt(i));
  if (buffer_->count < n) buffer_->count = n;
  return true;
}

void MField::reserveFor(int position) {
  int const capacity = getCapacity();
  // A list without a block is left to ensureSpace, which allocates the first one.
  if (buffer_ == nullptr || position < capacity || position < 0 || position == INT32_MAX) return;
  // The first growths are those of ensureSpace (room for five more); later ones double.
  // Within the size limit, whose refusal ensureSpace reports.
  int64_t const limit = std::min<int64_t>(static_cast<int64_t>(maxBytes() / elementSize()) - 5, INT32_MAX - 5);
  // Position 6 at capacity 6 gives max(12, 12) = 12; position 12 at capacity 12 gives max(18, 24)
  // = 24. Capacity alone changes here, not the count.
  int64_t const wanted = std::min(std::max<int64_t>(int64_t{position} + 6, int64_t{capacity} * 2), limit);
  if (wanted <= position) return;
  Header* const grown = resizeBuffer(buffer_, static_cast<int>(wanted));
  if (grown == nullptr) return;  // ensureSpace tries again for what is needed, and reports
  buffer_ = grown;
}

void MField::trim() {
  if (buffer_ == nullptr || buffer_->capacity <= buffer_->count + 5) return;
  // Keeps five spare elements: 10 elements in room for 40 shrink to room for 15. If the resize
  // fails, the larger block stays in use.
  if (Header* const shrunk = resizeBuffer(buffer_, buffer_->count + 5)) buffer_ = shrunk;
}

bool MField::ensureSpaceFor(int position) {
  // INT32_MAX is refused because position + 1 would overflow.
  if (position < 0 || position == INT32_MAX) {
    refusePosition(position);
    return false;
  }
  return ensureSpace(position + 1);
}

void MField::refusePosition(int position) const {
  if (t_quiet.on) {
    t_quiet.refused = true;
    return;
  }
  ZpLog::postError(0xc0000713u, "%s element %d refused: bad position", getTypeString(getType()), position);
}

void MField::setLocalNum(int n, ZpNodeAuditor*) {
  if (n < 0) n = 0;
  // ensureSpace does the growing and setCount the shrinking; after a refusal the length stays as
  // it was.
  if (ensureSpace(n)) setCount(n);
}

void MField::genericCopyValue(ZpField const* source) {
  if (!checkSource(source) || source == this) return;
  auto const* list = static_cast<MField const*>(source);
  int const n = list->getNum();
  setLocalNum(n, nullptr);
  // Right for plain-byte elements; lists of strings or nodes override this to copy one by one.
  if (n > 0 && getNum() == n) std::memcpy(elements(), list->elements(), static_cast<size_t>(n) * elementSize());
}

int MField::writeValue(FILE* file, int indent, int step) const {
  int const count = getNum();
  if (count == 0) {
    std::fputs("[ ]", file);
    return 0;
  }
  if (count == 1) return write1Value(file, 0, indent, step);
  std::fputs("[\n", file);
  int column = 0;
  for (int i = 0; i < count; ++i) {
    // The indentation does not count towards the line width.
    if (column == 0) ZpFieldText::writeBlanks(file, (indent + 1) * step);
    int const width = write1Value(file, i, indent + 1, step);
    std::fputc(',', file);
    // The line breaks after the element that crosses the limit. Elements 10 wide advance the
    // column by 12, so the sixth starts at 60, reaches 71 and ends the line.
    if (column + width + 1 > 65) {
      std::fputc('\n', file);
      column = 0;
    } else {
      std::fputc(' ', file);
      column += width + 2;
    }
  }
  if (column != 0) std::fputc('\n', file);
  ZpFieldText::writeBlanks(file, indent * step);
  std::fputc(']', file);
  return 0;
}

bool MField::isFedByRoute(ZpNodeData* data, short index) const {
  ZpRouteList* const list = routesFor(data, index);
  return list != nullptr && list->getEvaluateFrom(index) == ZpRouteList::kFromRoute;
}

namespace {

// currentList once there is something to pull, apart so that the common answer costs no
// frame.
[[gnu::noinline]] MField& pulledList(MField& list, ZpNodeData* data, short index) {
  ZpField* const current = list.pullFromRoutes(data, index);
  // Routes join fields of one type only; anything else reads as this list.
  if (current == &list || current == nullptr || current->getType() != list.getType()) return list;
  return *static_cast<MField*>(current);
}

}  // namespace

MField& MField::currentList(ZpNodeData* data, short index) {
  // Most lists are read where they hold their own value, with nothing routed in (an
  // interpolator's keys on every fraction): the pull's answer is known without its layers.
  ZpRouteList* const list = data ? data->getRouteList() : nullptr;
  if (!list || !list->hasField(index)) return *this;
  switch (list->getEvaluateFrom(index)) {
    case ZpRouteList::kLocal:
      return *this;
    case ZpRouteList::kSet:
      // A set value is read from this list directly while no route leads in; otherwise the full
      // pull decides.
      if (list->getRouteIns(index) != nullptr) break;
      ZpEventCascade::passBy();
      return *this;
    default:
      break;
  }
  return pulledList(*this, data, index);
}

void MField::takeOverSource(ZpNodeData* data, short index) {
  if (!isFedByRoute(data, index)) return;
  MField& source = currentList(data, index);
  int const n = source.getNum();
  // An empty source is left out because ensureSpace(0) would destroy this list's own elements.
  if (&source == this || n == 0) return;
  if (ensureSpace(n) && getNum() >= n) copyElements(source, n, data->getNode());
}

void MField::copyFromSource(ZpNodeData* data, short index) {
  if (!isFedByRoute(data, index)) return;
  MField& source = currentList(data, index);
  // Copies the whole value, length included, with the owning node as holder.
  if (&source != this) copyValue(&source, data->getNode());
}

void MField::pullValues(ZpNodeData* data, short index) {
  if (!isFedByRoute(data, index)) return;
  copyFromSource(data, index);
  // Once marked as set, isFedByRoute answers no, so the next call does not copy the source again.
  if (ZpRouteList* const list = routesFor(data, index)) list->setEvaluateFrom(index, ZpRouteList::kSet);
}

void MField::acceptAndPush(ZpNodeData* data, short index) {
  ZpRouteList* const list = routesFor(data, index);
  if (list == nullptr) return;
  // Marked before the node is asked: if the field still counted as fed by a route, a pull made
  // during eventInChanged would copy the source over the value just stored.
  list->setEvaluateFrom(index, ZpRouteList::kSet);
  // An answer of 0 from the node stops the event, but the stored value stays.
  if (askNode(data, index) == 0) return;
  ZpEventCascade::pushEvent(list, index, data);
}

void MField::aboutToChange(ZpNodeData* data, short index) {
  if (ZpNode* const node = data != nullptr ? data->getNode() : nullptr) node->eventInAboutToChange(index);
}

uint32_t MField::askNode(ZpNodeData* data, short index) {
  ZpNode* const node = data != nullptr ? data->getNode() : nullptr;
  // Without a node there is nobody to object, so the change counts as accepted.
  if (node == nullptr) return 1;
  // Lives until the function returns, so it spans the whole eventInChanged call.
  ZpNodeAtWork const atWork(node);
  return node->eventInChanged(index);
}
