/*
 * Turns VRML text into nodes for script tests and reads back what the test script module recorded.
 * Text is parsed into placeholders, and a placeholder is then built into the real node, with its
 * built-in URN resolved first if needed. References pass along this chain: the parser's nodes gain
 * one for the caller, and building trades the placeholder's for one on the built node. The
 * recorder is found through the module already loaded in the process.
 */
#include "ScriptTestSupport.h"

#include <dlfcn.h>

#include <memory>

#include "AuditedMFNode.h"
#include "MFString.h"
#include "ZpBuiltinUrn.h"
#include "ZpExternProtoClient.h"
#include "ZpNativeLibrary.h"
#include "ZpNativeProc.h"
#include "ZpNode.h"
#include "ZpScript.h"
#include "ZpVProto.h"
#include "ZpVrmlError.h"
#include "ZpVrmlParser.h"

namespace scripttest {

namespace {

// Hands a resolved node factory to the prototype, as an EXTERNPROTO's resolution does.
class ProtoClient : public ZpExternProtoClient {
public:
  // The prototype is borrowed, so it must outlive this client.
  explicit ProtoClient(ZpVProto* proto) : proto_(proto), name_(proto->getName()) {}
  void setNativeProc(ZpNativeProc* proc) override { proto_->setNativeProc(proc); }
  VbName const& getName() const override { return name_; }

protected:
  uint32_t run() override { return 1; }

private:
  ZpVProto* proto_;
  VbName name_;
};

}  // namespace

ScriptRecorder* recorder(std::string const& moduleDir) {
  std::string const path = moduleDir + "/libhv10_javascript.so";
  // RTLD_NOLOAD yields a handle only if the module is already in the process, so asking for the
  // recorder never loads it. The handle still counts as a reference, which dlclose gives back.
  void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  auto const get = reinterpret_cast<ScriptRecorderFunction>(dlsym(handle, kScriptRecorderExport));
  ScriptRecorder* const found = get != nullptr ? get() : nullptr;
  // The application's library manager keeps the module loaded.
  dlclose(handle);
  return found;
}

std::vector<std::string> callsOf(ScriptRecorder const* recorder, int instance) {
  std::vector<std::string> calls;
  if (recorder == nullptr) return calls;
  // The colon belongs to the prefix so that instance 1 does not match "12:". For instance 1,
  // "1:foo" gives "foo" and "12:foo" is skipped.
  std::string const prefix = std::to_string(instance) + ":";
  for (std::string const& call : recorder->calls())
    if (call.starts_with(prefix)) calls.push_back(call.substr(prefix.size()));
  return calls;
}

std::vector<ZpNode*> parseNodes(ZpSceneManager* sceneManager, std::string const& vrml) {
  std::vector<ZpNode*> nodes;
  std::string const text = "#VRML V2.0 utf8\n" + vrml;
  auto parser = std::make_unique<ZpVrmlParser>(sceneManager);
  int32_t result = parser->parse(text.data(), static_cast<long>(text.size()), 0);
  // The parser may wait for more input after complete text; the null buffer with length -1 tells
  // it that the input has ended.
  if (result == ZpVrmlNeedMore) result = parser->parse(nullptr, -1, 0);
  if (result != ZpVrmlAccepted) {
    parser->reportError(result);
    return nodes;
  }
  AuditedMFNode const& top = parser->getTopLevelNodes();
  for (int i = 0; i < top.getNum(); ++i) {
    ZpNode* const node = top.get1LocalValue(i);
    if (node == nullptr) continue;
    // The parser is destroyed on return, so the caller's reference has to be taken while it still
    // holds the nodes.
    node->ref();
    nodes.push_back(node);
  }
  return nodes;
}

ZpNode* parseNode(ZpSceneManager* sceneManager, std::string const& vrml) {
  std::vector<ZpNode*> nodes = parseNodes(sceneManager, vrml);
  // Only the first node is handed on, so the references parseNodes took on the others are released
  // here.
  for (size_t i = 1; i < nodes.size(); ++i) nodes[i]->unref();
  return nodes.empty() ? nullptr : nodes.front();
}

ZpNode* buildNode(ZpNode* placeholder, ZpSceneManager* sceneManager, ZpFetchVrml* load) {
  if (placeholder == nullptr) return nullptr;
  ZpVProto* const proto = placeholder->getProto();
  // Resolution is needed only when the prototype has no factory yet but names a URL; just the
  // first URL is tried.
  if (proto != nullptr && proto->getNativeProc() == nullptr && proto->getURL() != nullptr &&
      proto->getURL()->getNum() > 0) {
    // The client lives only for this block, so the factory has to arrive during the resolve call.
    ProtoClient client(proto);
    ZpBuiltinUrn::resolve(proto->getURL()->get1LocalValue(0), ZpNodeProcKind, &client);
  }
  ZpNode* const built = placeholder->buildTraverse(sceneManager, load);
  // Getting the placeholder itself back counts as not built.
  if (built == nullptr || built == placeholder) {
    placeholder->unref();
    return nullptr;
  }
  // The new node is referenced before the placeholder is let go, so releasing the one cannot take
  // the other with it.
  built->ref();
  placeholder->unref();
  return built;
}

ZpScript* makeScript(ZpSceneManager* sceneManager, std::string const& vrml, ZpFetchVrml* load) {
  // A text that did not parse gives null, which buildNode passes through.
  ZpNode* const node = buildNode(parseNode(sceneManager, vrml), sceneManager, load);
  if (node == nullptr) return nullptr;
  if (node->getTypeId() != ZpScript::getNodeTypeId()) {
    node->unref();
    return nullptr;
  }
  return static_cast<ZpScript*>(node);
}

}  // namespace scripttest
