#pragma once

#include <cstddef>
#include <cstdint>

#include "ZpField.h"

// A list-valued field. Its only member points to one block holding the element
// count, the capacity, the block's size and the elements, contiguous; a null pointer
// is the empty list. Subclasses give the element type. Large blocks are made of huge
// pages where the system allows (ZpLargeBlocks).
class ZpNode;

template <typename List, typename T>
struct MFieldEvents;

class MField : public ZpField {
public:
  ~MField() override;

  // Frees the buffer. Subclasses whose elements own something release them first.
  void destroy(ZpNodeAuditor* auditor) override;
  // The list writer: "[ ]", a single element bare, or a bracketed list wrapped at 65
  // columns with every element followed by a comma.
  int writeValue(FILE* file, int indent, int step) const override;

  virtual size_t elementSize() const = 0;
  // Sets the element count to n (negative counts as 0), growing with default
  // elements; no events.
  virtual void setLocalNum(int n, ZpNodeAuditor* auditor);
  // Copies a list of the same type element by element as raw bytes.
  virtual void genericCopyValue(ZpField const* source);
  // Writes element i and answers its printed width.
  virtual int write1Value(FILE* file, int i, int indent, int step) const = 0;

  // Fed by a route: takes over the source's elements and count; the value is then the
  // list's own. Any other state leaves the list as it is.
  void pullValues(ZpNodeData* data, short index) override;

  int getNum() const { return buffer_ != nullptr ? buffer_->count : 0; }
  int getCapacity() const { return buffer_ != nullptr ? buffer_->capacity : 0; }
  // The block of count and elements, and the bytes of it in use; null and 0 for the empty
  // list. For fetching a list ahead of the events that read it.
  void const* storage() const { return buffer_; }
  size_t storageBytes() const {
    return buffer_ != nullptr ? headerSize + static_cast<size_t>(buffer_->count) * elementSize() : 0;
  }
  // Gives back the room beyond the count and the five spare elements, once a list read
  // element by element is complete.
  void trim();

  // Lists larger than this many bytes of elements are refused: such a size comes only
  // from bad input (HALVORN_LIST_LIMIT, read once a process).
  static constexpr size_t kDefaultMaxBytes = size_t{128} << 20;
  static size_t maxBytes();
  static char const* const kLimitSetting;

  // While one lives on a thread, a list refused for its size is not logged: its reader
  // says so once, with what it left out. Whether a refusal happened since it was made.
  class QuietRefusals {
  public:
    QuietRefusals();
    ~QuietRefusals();
    QuietRefusals(QuietRefusals const&) = delete;
    QuietRefusals& operator=(QuietRefusals const&) = delete;
    bool refused() const;

  private:
    bool outerQuiet_;
    bool outerRefused_;
  };

protected:
  template <typename List, typename T>
  friend struct MFieldEvents;

  // Copies source's first n elements over this list's first n positions (it holds at
  // least n); node elements are stored with holder as their holder.
  virtual void copyElements(MField const& source, int n, ZpNodeAuditor* holder) = 0;

  // Event helpers shared by the typed setters.
  bool hasRoutes(ZpNodeData* data, short index) const { return routesFor(data, index) != nullptr; }
  bool isFedByRoute(ZpNodeData* data, short index) const;
  // The list holding the current value: a route source's, or this one.
  MField& currentList(ZpNodeData* data, short index);
  // When fed by a route: the source's elements over this list's first positions.
  void takeOverSource(ZpNodeData* data, short index);
  // When fed by a route: the source's elements and count.
  void copyFromSource(ZpNodeData* data, short index);
  // The value is now the list's own; it goes on along the routes when the owning node
  // accepts it.
  void acceptAndPush(ZpNodeData* data, short index);
  // The owning node's eventInAboutToChange and eventInChanged.
  static void aboutToChange(ZpNodeData* data, short index);
  static uint32_t askNode(ZpNodeData* data, short index);

  struct Header {
    int32_t count;
    int32_t capacity;
    size_t bytes;  // the block's size, which ZpLargeBlocks is given back
  };
  // Elements start at max_align_t alignment after the header.
  static constexpr size_t headerSize = (sizeof(Header) + alignof(std::max_align_t) - 1) &
                                       ~(alignof(std::max_align_t) - 1);

  // Makes the list hold at least n elements (n = 0 frees the buffer); growth leaves
  // room for five more, and at least half the room it had, so that a list grown one
  // element at a time costs linear time. Answers false, with a logged error and the
  // list unchanged, when n is negative or too large to hold.
  virtual bool ensureSpace(int n);
  // The room a growth to n elements (n passed checkSize) allocates.
  int grownCapacity(int n) const;
  // ensureSpace(position + 1); a negative position, or one where that overflows, is
  // refused with a logged error.
  bool ensureSpaceFor(int position);
  // Makes room for an element at position without changing the count: a list that
  // grows element by element doubles its room, so that reading it costs linear time.
  void reserveFor(int position);
  void refusePosition(int position) const;
  // Puts the default element at `place`.
  virtual void constructElement(void* place) = 0;

  void* elementAt(int i) const {
    return reinterpret_cast<char*>(buffer_) + headerSize + static_cast<size_t>(i) * elementSize();
  }
  void* elements() const { return buffer_ != nullptr ? elementAt(0) : nullptr; }
  void setCount(int n) {
    if (buffer_ != nullptr) buffer_->count = n;
  }
  // Whether n elements fit the size limit; logs the refusal otherwise.
  bool checkSize(int n) const;
  // Takes the buffer out of the field (which is left empty) for the caller to free.
  Header* releaseBuffer();
  static void freeBuffer(Header* buffer);
  Header* allocateBuffer(int capacity) const;
  // The buffer with room for capacity elements, its bytes moved as realloc does; null
  // (the buffer unchanged) when out of memory.
  Header* resizeBuffer(Header* buffer, int capacity) const;

  Header* buffer_ = nullptr;
};
