/*
 * Hands out small frames that report their creation and deletion to a shared tally, and answers
 * ZM_BUSY once the limit is reached.
 */
#include "CountingFrameAllocator.h"

#include "ZmVideoFrame.h"

namespace {

class CountedFrame : public ZmVideoFrame {
public:
    explicit CountedFrame(std::shared_ptr<FrameTally> tally)
        : ZmVideoFrame(2, 2, ZM_PIXEL_FORMAT_RGB24), tally_(std::move(tally)) {
        ++tally_->made;
    }
    ~CountedFrame() override { ++tally_->deleted; }

private:
    // Shared ownership keeps the tally valid for a frame that is deleted after its allocator.
    std::shared_ptr<FrameTally> tally_;
};

}  // namespace

CountingFrameAllocator::CountingFrameAllocator(long limit, std::shared_ptr<FrameTally> tally)
    : limit_(limit), tally_(std::move(tally)) {}

CountingFrameAllocator::~CountingFrameAllocator() = default;

ZmResult CountingFrameAllocator::allocateFrame(ZmFrame** out) {
    // The limit applies to frames ever made, not frames alive: with a limit of 2, a third request
    // is refused even after both were deleted. The out pointer is left untouched then.
    if (made_ >= limit_) {
        return ZM_BUSY;
    }
    ++made_;
    *out = new CountedFrame(tally_);
    return ZM_OK;
}

ZmResult CountingFrameAllocator::setFormat(ZmFormat*) {
    ++formatsGiven_;
    return ZM_OK;
}
