// How an EXTERNPROTO finds its implementation: a native proc from a built-in URN, or a
// fetched PROTO definition whose body and IS mappings it takes over (ZpVProto).
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "MFString.h"
#include "VbString.h"
#include "ZpBuiltinUrn.h"
#include "ZpExternProtoStream.h"
#include "ZpFetchVrml.h"
#include "ZpLog.h"
#include "ZpNativeLibrary.h"
#include "ZpNativeProc.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpProtoBody.h"
#include "ZpProtoNode.h"
#include "ZpSceneManager.h"
#include "ZpUnbuiltNode.h"
#include "ZpVProto.h"
#include "ZpVrmlParser.h"

namespace {

constexpr uint32_t unmatchedISError = 0xc00005d6u;
constexpr uint32_t typeMatchError = 0xc00005d7u;
constexpr uint32_t repeatedFieldError = 0xc00005d8u;
constexpr uint32_t missingFieldError = 0xc00005d9u;

bool holdsAValue(ZpField::Class cls) { return cls == ZpField::Field || cls == ZpField::ExposedField; }

// The placeholder now waits for load: the load is complete only once it is built. A
// node counted already is not counted again.
void waitFor(ZpNode* placeholder, ZpFetchVrml* load) {
  auto* unbuilt = dynamic_cast<ZpUnbuiltNode*>(placeholder);
  if (unbuilt == nullptr) return;
  unbuilt->setInstancingDepth(std::max(unbuilt->getInstancingDepth(), ZpProtoNode::instancingDepth()));
  if (unbuilt->getLoad() == load) return;
  if (ZpFetchVrml* previous = unbuilt->getLoad()) previous->pendingLoadDone();
  unbuilt->setLoad(load);
  if (load != nullptr) load->addPendingNode();
}

}  // namespace

void ZpVProto::awaitImplementation(ZpNodeData* data, ZpSceneManager* sceneManager, ZpFetchVrml* load) {
  ZpNode* const placeholder = data->getNode();
  if (pendingStream_) {
    pendingStream_->addWaitingNode(placeholder);
    waitFor(placeholder, load);
    return;
  }
  if (!urls_) return;
  pendingStream_ = std::make_unique<ZpExternProtoStream>(*urls_, ZpNodeProcKind, this, sceneManager);
  hasPendingStream_.store(true, std::memory_order_release);
  pendingStream_->addWaitingNode(placeholder);
  uint32_t const finished = pendingStream_->start(sceneManager, baseURLIndex_);
  bool const refusedForBounds = pendingStream_->refusedForBounds();
  if (nativeProc_ || finished != 0) {
    hasPendingStream_.store(false, std::memory_order_release);
    pendingStream_.reset();
  }
  if (nativeProc_) return;
  if (finished != 0) {
    // No URL to fetch, or none the world's bounds let it read: nothing would ever come,
    // so the nodes are empty PROTO instances now rather than placeholders for ever. A
    // refusal was told already.
    missedDefinition_ = refusedForBounds;
    becomeProto();
    return;
  }
  waitFor(placeholder, load);
}

void ZpVProto::forgetWaitingNode(ZpNode* node) {
  // A node that is being destroyed cannot be added to a stream made after this test.
  if (!hasPendingStream_.load(std::memory_order_acquire)) return;
  std::lock_guard<ZptMutex> lock(mutex_);
  if (pendingStream_) pendingStream_->removeWaitingNode(node);
}

void ZpVProto::becomeProto() {
  urls_.reset();
  flags_ &= ~ExternProto;
  ZpBuiltinUrn::resolve(VbString(ZpBuiltinUrn::make("", "ZpProtoNode")), ZpNodeProcKind, this);
}

uint32_t ZpVProto::run() {
  std::unique_lock<ZptMutex> lock(mutex_);
  std::unique_ptr<ZpExternProtoStream> stream = std::move(pendingStream_);
  hasPendingStream_.store(false, std::memory_order_release);
  if (!stream) return 1;
  ZpVProto* definition = nullptr;
  missedDefinition_ = stream->getParser() == nullptr && !nativeProc_;
  if (ZpVrmlParser* parser = stream->getParser()) {
    definition = parser->findProto(stream->getDefinitionName());
    if (definition == this) definition = nullptr;
    if (definition != nullptr) definition->ref();
  }
  if (definition != nullptr || !nativeProc_) becomeProto();
  ZpSceneManager* const sceneManager = stream->getSceneManager();
  if (definition != nullptr) {
    adoptDefinition(definition);
    definition->unref();
    if (body_ != nullptr && sceneManager != nullptr)
      noteNetworkBody(*sceneManager, stream->getParser()->getSourceName());
  }
  // Held while they are built: building one must not free another.
  std::vector<ZpNode*> const waiting = stream->takeWaitingNodes();
  for (ZpNode* node : waiting) node->ref();
  for (ZpNode* node : waiting) {
    auto* unbuilt = dynamic_cast<ZpUnbuiltNode*>(node);
    ZpProtoNode::ResumedInstancing const resumed(unbuilt != nullptr ? unbuilt->getInstancingDepth() : 0);
    node->buildTraverse(sceneManager, unbuilt != nullptr ? unbuilt->getLoad() : nullptr);
  }
  for (ZpNode* node : waiting) node->unref();
  stream.reset();
  lock.unlock();
  if (sceneManager != nullptr) sceneManager->requestRedraw(0);
  return 1;
}

void ZpVProto::noteNetworkBody(ZpSceneManager& sceneManager, VbString const& file) {
  // Registering the file must not change what the scene resolves against now.
  int32_t const current = sceneManager.getBaseURLIndex();
  int32_t const index = sceneManager.addBaseURL(file, baseURLIndex_);
  sceneManager.setBaseURLIndex(current);
  if (sceneManager.getBaseURLList().isFromNetwork(index)) body_->setBaseURLIndex(index);
}

void ZpVProto::adoptDefinition(ZpVProto* definition) {
  ZpVProto& d = *definition;

  // The body fields IS'd to value fields start from the definition's defaults.
  for (ZpISMapping const& m : d.isMappings_) {
    ZpFieldDescriptor const* k = d.getFieldDescriptor(m.protoField);
    ZpNodeData* const bodyData = m.bodyNode != nullptr ? m.bodyNode->getNodeData() : nullptr;
    if (k == nullptr || bodyData == nullptr || !holdsAValue(k->getClass())) continue;
    if (!holdsAValue(bodyData->getFieldClass(m.nodeField)))
      ZpLog::postError(unmatchedISError, "'%s'field in PROTO interface unmatched to IS field", k->name.getString());
    if (ZpField* target = bodyData->getField(static_cast<int>(m.nodeField)))
      target->copyValue(d.defaultOf(m.protoField), m.bodyNode);
  }

  // Each declared field takes the definition's field of its name. A field of another
  // type is not taken: its default and its IS mappings would give the field values of
  // the wrong type.
  std::vector<int> matchOf(d.fields_.size(), -1);
  for (size_t i = 0; i < fields_.size(); ++i) {
    ZpFieldDescriptor& mine = fields_[i];
    bool matched = false;
    bool reported = false;
    for (size_t j = 0; j < d.fields_.size() && !matched; ++j) {
      ZpFieldDescriptor const& theirs = d.fields_[j];
      if (!(theirs.name == mine.name)) continue;
      if (theirs.getType() != mine.getType() || theirs.getClass() != mine.getClass()) {
        ZpLog::postError(typeMatchError, "EXTERNPROTO field '%s' improperly type matched", mine.name.getString());
        reported = true;
        if (theirs.getType() != mine.getType()) continue;
      }
      if (matchOf[j] >= 0) {
        ZpLog::postError(repeatedFieldError, "EXTERNPROTO field '%s' is repeated", mine.name.getString());
        reported = true;
        continue;
      }
      matchOf[j] = static_cast<int>(i);
      matched = true;
      if (mine.defaultValue == nullptr) mine.defaultValue = ZpField::create(mine.getType());
      if (mine.defaultValue != nullptr) mine.defaultValue->copyValue(d.defaultOf(j), this);
    }
    if (!matched && !reported)
      ZpLog::postError(missingFieldError, "EXTERNPROTO field '%s' not found in definition", mine.name.getString());
  }

  for (ZpISMapping const& m : d.isMappings_) {
    if (m.protoField < matchOf.size() && matchOf[m.protoField] >= 0)
      addIS(m.bodyNode, m.nodeField, static_cast<unsigned short>(matchOf[m.protoField]));
  }

  if (!d.isExternProto() && d.body_ != nullptr) {
    if (body_ != nullptr) body_->unref();
    body_ = std::exchange(d.body_, nullptr);
  }
}
