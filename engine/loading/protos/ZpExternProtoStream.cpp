#include "ZpExternProtoStream.h"

#include <algorithm>
#include <string>
#include <utility>

#include "MFString.h"
#include "ZpBuiltinUrn.h"
#include "ZpExternProtoClient.h"
#include "ZpFetchMultiStream.h"
#include "ZpFetchRequest.h"
#include "ZpLog.h"
#include "ZpNodeOrigin.h"
#include "ZpSceneManager.h"
#include "ZpVrmlError.h"
#include "ZpVrmlParser.h"

namespace {

constexpr uint32_t openFileError = 0xc00004b2u;

}  // namespace

ZpExternProtoStream::ZpExternProtoStream(MFString const& urls, uint32_t kind, ZpExternProtoClient* client,
                                         ZpSceneManager* sceneManager)
    : kind_(kind), sceneManager_(sceneManager), client_(client) {
  VbString const* values = urls.getLocalValues();
  if (values != nullptr && urls.getNum() > 0) urls_.assign(values, values + urls.getNum());
}

ZpExternProtoStream::ZpExternProtoStream(VbString const& url, uint32_t kind, ZpExternProtoClient* client,
                                         ZpSceneManager* sceneManager)
    : urls_{url}, kind_(kind), sceneManager_(sceneManager), client_(client) {}

ZpExternProtoStream::~ZpExternProtoStream() {
  releaseMultiStream();
  waiting_.clear();
  dropParser();
}

void ZpExternProtoStream::dropParser() {
  if (parser_) {
    parser_->cutUnbuiltLoops();
    // What a failed download brought is not the file: its cut end is not reported.
    parser_->abandon();
  }
  parser_.reset();
}

void ZpExternProtoStream::releaseMultiStream() {
  if (multiStream_ == nullptr) return;
  // After this no callback reaches this stream.
  multiStream_->unref();
  multiStream_ = nullptr;
}

uint32_t ZpExternProtoStream::resolveBuiltinURN(VbString const& url) { return ZpBuiltinUrn::resolve(url, kind_, client_); }

uint32_t ZpExternProtoStream::start(ZpSceneManager* sceneManager, long baseURLIndex) {
  if (urls_.empty()) return 1;
  if (ZpBuiltinUrn::hasPrefix(urls_.front().str()) && resolveBuiltinURN(urls_.front()) != 0) return 1;
  // The first node of the type names where its definition was wanted.
  std::string const owner = waiting_.empty() ? std::string() : ZpNodeOrigin::ownerText(waiting_.front());
  // A definition file is one more file the world reads: past the world's bound there is
  // none to wait for.
  if (sceneManager != nullptr && !sceneManager->getWorldFiles().admitFile(urls_.front(), owner)) {
    refusedForBounds_ = true;
    return 1;
  }
  releaseMultiStream();
  multiStream_ = new ZpFetchMultiStream(sceneManager, this, urls_.data(), urls_.size(), nullptr, baseURLIndex);
  if (!owner.empty()) multiStream_->setOwner(owner);
  multiStream_->ref();
  multiStream_->beginMultiFetch();
  return 0;
}

void ZpExternProtoStream::addWaitingNode(ZpNode* node) {
  if (node == nullptr || isWaiting(node)) return;
  waiting_.push_back(node);
}

void ZpExternProtoStream::removeWaitingNode(ZpNode* node) { std::erase(waiting_, node); }

bool ZpExternProtoStream::isWaiting(ZpNode* node) const {
  return std::find(waiting_.begin(), waiting_.end(), node) != waiting_.end();
}

std::vector<ZpNode*> ZpExternProtoStream::takeWaitingNodes() { return std::exchange(waiting_, {}); }

uint32_t ZpExternProtoStream::fetchBegin(ZpFetchRequest*) {
  // Each URL of the list is read from its start: nothing of one that failed stays.
  dropParser();
  return 1;
}

uint32_t ZpExternProtoStream::fetchUpdate(void const* data, long length, ZpFetchRequest* request) {
  if (data == nullptr || length <= 0) {
    ZpLog::postError(openFileError, "Error opening file %s", request ? request->getURL().getString() : "");
    return 0;
  }
  if (sceneManager_ != nullptr &&
      !sceneManager_->getWorldFiles().admitBytes(request != nullptr ? request->getURL() : urls_.front(), length,
                                                 multiStream_ != nullptr ? multiStream_->ownerText() : std::string())) {
    dropParser();
    return 0;
  }
  if (!parser_) {
    parser_ = std::make_unique<ZpVrmlParser>(sceneManager_);
    if (request != nullptr) parser_->setSourceName(request->getURL());
  }
  int32_t const result = parser_->parse(static_cast<char const*>(data), length, 0);
  if (result == ZpVrmlAccepted || result == ZpVrmlNeedMore || result == ZpVrmlInternalError) return 1;
  parser_->reportError(result);
  dropParser();
  return 0;
}

uint32_t ZpExternProtoStream::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  if (failed == 0 && parser_) {
    // The end of the input completes the last token; the PROTOs read so far stand
    // whatever it reports.
    int32_t const result = parser_->parse(nullptr, -1, 0);
    if (result != ZpVrmlAccepted && result != ZpVrmlNeedMore) parser_->reportError(result);
    if (client_ != nullptr) client_->definitionFetched(this, request);
    return 1;
  }
  ZpLog::postTrace("EXTERNPROTO fetch aborted\n");
  dropParser();
  return 0;
}

uint32_t ZpExternProtoStream::fetchMultiFailed() {
  dropParser();
  if (client_ != nullptr) client_->definitionFetched(this, nullptr);
  return 1;
}
