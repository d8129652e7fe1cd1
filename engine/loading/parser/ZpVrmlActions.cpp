/*
 * Carries out the grammar's actions, turning tokens into nodes, prototypes and routes. perform
 * picks a handler, which answers 0 or an error code. Between tokens the state lives in the scope
 * stack, whose top entry names the node and field being filled, and in members for the pending
 * DEF, the selected name, the image, the gathered strings and the route ends. fieldName selects a
 * field, valueStart prepares it, valueToken or attach fills it and valueEnd checks it; nodeDone
 * then hands the finished node to its parent, or to the top level when there is none.
 */
#include "ZpVrmlActions.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "MFNode.h"
#include "MFString.h"
#include "MField.h"
#include "SFNode.h"
#include "VbDict.h"
#include "VbName.h"
#include "VbNameEntry.h"
#include "ZpFieldText.h"
#include "ZpFiniteValues.h"
#include "ZpKeywordTables.h"
#include "ZpLoopFinder.h"
#include "ZpNode.h"
#include "ZpNodeCensus.h"
#include "ZpNodeChildren.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpProtoBody.h"
#include "ZpSizeSetting.h"
#include "ZpUnbuiltNode.h"
#include "ZpVProto.h"
#include "ZpVrmlError.h"
#include "ZpValueTraits.h"
#include "ZpVrmlLexer.h"
#include "ZpVrmlMessages.h"

namespace {

constexpr char unnamedScript[] = "*** unnamed ***";
// A value token this long is taken from the lexer rather than copied.
constexpr size_t kTakenTextBytes = size_t{1} << 20;

// Codes that start with c go out through messages_.error, those that start with 8 as warnings.
constexpr uint32_t imageTooLargeError = 0xc00004f1u;
constexpr uint32_t imageShortError = 0xc00004f2u;
constexpr uint32_t imageLongWarning = 0x800004f3u;
constexpr uint32_t imageNegativeError = 0xc00004f4u;
constexpr uint32_t imageComponentsError = 0xc00004f5u;
constexpr uint32_t eventClashWarning = 0x800004f0u;
constexpr uint32_t duplicateFieldWarning = 0x80000567u;
constexpr uint32_t eventInValueWarning = 0x800004f1u;
constexpr uint32_t defAcrossDefaultsWarning = 0x800004f2u;
constexpr uint32_t beyondFloatWarning = 0x800004f6u;
constexpr uint32_t duplicateRouteWarning = 0x800005ceu;
constexpr uint32_t listCutError = 0xc0000711u;

// An SFImage size token with its sign: the value itself takes none (a "-" gives 0), but
// the message about a negative size must show it.
int32_t signedImageSize(VbString const& token) {
  return token.getString()[0] == '-' ? parseInt32(token) : ZpValueTraits<VbImage>::sizeOf(token);
}

// An exposedField size also answers to set_size as its eventIn and to size_changed as its
// eventOut. fieldName uses the prefix, checkEventClash both.
constexpr std::string_view eventInPrefix = "set_";
constexpr std::string_view eventOutSuffix = "_changed";

char const* className(int32_t cls) {
  switch (cls) {
    case ZpField::EventIn: return "eventIn";
    case ZpField::EventOut: return "eventOut";
    case ZpField::ExposedField: return "exposedField";
    default: return "field";
  }
}

// A null prototype gives a null descriptor, so callers have one result to test.
ZpFieldDescriptor const* descriptorOf(ZpVProto const* proto, int32_t index) {
  return proto != nullptr ? proto->getFieldDescriptor(index) : nullptr;
}

}  // namespace

// The node limit is read once, here. Without a scene manager it is 0, and the tests in nodeType
// and protoName are skipped rather than refusing everything. The scope pushed here is the file
// scope, number 0, which popScope never removes.
ZpVrmlActions::ZpVrmlActions(ZpSceneManager* sceneManager, VbDict const* builtinProtos,
                             ZpVrmlMessages const& messages)
    : sceneManager_(sceneManager),
      builtinProtos_(builtinProtos),
      messages_(messages),
      nodeLimit_(sceneManager != nullptr ? ZpNodeCensus::limit() : 0) {
  pushScope();
}

ZpVrmlActions::~ZpVrmlActions() {
  // The cutters read the scopes' entries, replaced nodes and prototypes, so they must run before
  // the loop below releases the scopes. Open and top-level nodes are cut here just for a parse
  // without a scene manager.
  if (sceneManager_ == nullptr) cutUnbuiltLoops();
  for (int32_t i = scopeTop_; i >= 0; --i) cutReplacedLoops(*scopes_[static_cast<size_t>(i)]);
  if (firstProto_ != nullptr) firstProto_->unref();
  urlList_.reset();
  // Inner scopes first: their nodes may be of types an outer scope declares.
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) (*it)->release();
}

// Goes through all scopes, including those kept for reuse above scopeTop_: they were released when
// popped, so their depth is 0 and they add nothing. The result takes no references and can contain
// null, since a collector entry has no node.
std::vector<ZpNode*> ZpVrmlActions::openNodes() const {
  std::vector<ZpNode*> nodes;
  for (auto const& scope : scopes_) {
    for (int32_t i = 0; i < scope->getDepth(); ++i) {
      ZpParserNodeEntry const& entry = scope->entry(i);
      nodes.push_back(entry.node);
      // An open Script's values are still in its interface, out of the node's reach.
      entry.collectInterfaceNodes(nodes);
    }
  }
  return nodes;
}

// Puts open and top-level nodes in one list and names no other holders to the loop finder, unlike
// the two methods below, which pass what must be left alone.
void ZpVrmlActions::cutUnbuiltLoops() {
  std::vector<ZpNode*> unbuilt = openNodes();
  for (int i = 0; i < topLevel_.getNum(); ++i) unbuilt.push_back(topLevel_.get1LocalValue(i));
  std::erase_if(unbuilt, [](ZpNode* node) { return node == nullptr || !node->isPending(); });
  ZpLoopFinder::cut(unbuilt);
}

// Looks for loops among the nodes that were set aside when a field was given again. It must run
// before the scope is released, because release drops the references that keep these nodes and
// empties the list.
void ZpVrmlActions::cutReplacedLoops(ZpParserScope const& scope) {
  std::vector<ZpNode*> replaced = scope.getReplaced();
  std::erase_if(replaced, [](ZpNode* node) { return node == nullptr || !node->isPending(); });
  if (replaced.empty()) return;
  // Whatever the parse still holds may have taken a replaced node by USE.
  std::vector<ZpNode*> held = openNodes();
  for (int i = 0; i < topLevel_.getNum(); ++i) held.push_back(topLevel_.get1LocalValue(i));
  auto const add = [&held](ZpNode* node) { held.push_back(node); };
  for (int32_t i = 0; i <= scopeTop_; ++i) {
    ZpVProto* const proto = scopes_[static_cast<size_t>(i)]->getProto();
    if (proto == nullptr) continue;
    // A prototype still being declared holds nodes in two places, its fields' default values and
    // its body, and a USE may have put a replaced node in either.
    forEachChildNode(proto, add);
    if (ZpProtoBody* const body = proto->getBody()) forEachNodeIn(&body->getNodes(), add);
  }
  ZpLoopFinder::cut(replaced, held);
}

// Cuts loops among the nodes still open. The finished top-level nodes are passed as holders, so
// that what they took from an open node by USE is left alone.
void ZpVrmlActions::cutOpenLoops() {
  std::vector<ZpNode*> open = openNodes();
  std::erase_if(open, [](ZpNode* node) { return node == nullptr || !node->isPending(); });
  std::vector<ZpNode*> const complete(topLevel_.getLocalValues(), topLevel_.getLocalValues() + topLevel_.getNum());
  ZpLoopFinder::cut(open, complete);
}

// A scope object left from an earlier declaration at this depth is used again; scopes_ grows when
// nesting reaches a new depth. The scopes are held by pointer, so a scope pointer taken before
// this call stays good when the vector grows.
ZpParserScope* ZpVrmlActions::pushScope() {
  ++scopeTop_;
  if (static_cast<size_t>(scopeTop_) == scopes_.size()) scopes_.push_back(std::make_unique<ZpParserScope>());
  ZpParserScope* scope = scopes_[static_cast<size_t>(scopeTop_)].get();
  scope->release();
  return scope;
}

void ZpVrmlActions::popScope() {
  // The file scope stays: it is what the caller reads after the parse.
  if (scopeTop_ <= 0) return;
  // The cut needs the scope's replaced nodes and its prototype, both of which release forgets. The
  // prototype itself lives on in the enclosing scope's dictionary.
  cutReplacedLoops(*scopes_[static_cast<size_t>(scopeTop_)]);
  scopes_[static_cast<size_t>(scopeTop_)]->release();
  --scopeTop_;
}

// Built-in prototypes come first, then the open scopes from the innermost outwards. On false,
// proto is left as it was.
bool ZpVrmlActions::lookupProto(VbNameEntry const* name, ZpVProto*& proto) const {
  void* value = nullptr;
  if (builtinProtos_ != nullptr && builtinProtos_->find(name, value)) {
    proto = static_cast<ZpVProto*>(value);
    return true;
  }
  for (int32_t i = scopeTop_; i >= 0; --i) {
    if (scopes_[static_cast<size_t>(i)]->getProtoDict().find(name, value)) {
      proto = static_cast<ZpVProto*>(value);
      return true;
    }
  }
  return false;
}

// An empty name asks for the first PROTO declared in the file scope, or null when there was none;
// an EXTERNPROTO does not count. Other names are interned first, because the dictionaries are
// keyed by interned entry and not by text.
ZpVProto* ZpVrmlActions::findProto(VbString const& name) const {
  if (name.isEmpty()) return firstProto_;
  ZpVProto* proto = nullptr;
  return lookupProto(VbNameEntry::insert(name.getString(), name.getLength()), proto) ? proto : nullptr;
}

// Answers the handler's own code. An action without a case here is an internal error.
int32_t ZpVrmlActions::perform(ZpVrmlRules::Action action, ZpVrmlLexer& lexer, int32_t token) {
  using R = ZpVrmlRules;
  switch (action) {
    case R::NodeDone: return nodeDone();
    case R::DefName: return defName(lexer);
    case R::UseName: return useName(lexer);
    case R::NodeType: return nodeType(lexer, token);
    case R::FieldName: return fieldName(lexer);
    case R::IsName: return isName(lexer);
    case R::ValueToken: return valueToken(lexer);
    case R::ProtoName: return protoName(lexer, false);
    case R::ExternProtoName: return protoName(lexer, true);
    case R::UrlListStart: return urlListStart();
    case R::UrlListEnd: return urlListEnd();
    case R::RouteFromNode: return routeNode(lexer, routeFrom_);
    case R::RouteFromField: return routeField(lexer, routeFrom_, true);
    case R::RouteToNode: return routeNode(lexer, routeTo_);
    case R::RouteToField: {
      // The second field completes the route, so it is made here, and not at all when either end
      // failed to resolve.
      int32_t const result = routeField(lexer, routeTo_, false);
      if (result == 0) addRoute(lexer.line());
      return result;
    }
    case R::DeclareField: return declare(lexer, ZpField::Field);
    case R::DeclareExposedField: return declare(lexer, ZpField::ExposedField);
    case R::DeclareEventIn: return declare(lexer, ZpField::EventIn);
    case R::DeclareEventOut: return declare(lexer, ZpField::EventOut);
    case R::BodyStart: return bodyStart();
    case R::BodyEnd: return bodyEnd();
    case R::NullNode: return attach(nullptr);
    default: return ZpVrmlInternalError;
  }
}

std::string ZpVrmlActions::innermostOpenNode() const {
  for (int32_t s = scopeTop_; s >= 0; --s) {
    ZpParserScope const& scope = *scopes_[static_cast<size_t>(s)];
    for (int32_t i = scope.getDepth() - 1; i >= 0; --i) {
      ZpParserNodeEntry const& entry = scope.entry(i);
      if (entry.node == nullptr) continue;
      // A Script's own interface is named after its DEF name; unbuilt nodes keep theirs.
      ZpVProto const* const proto = entry.node->getProto();
      std::string text = entry.pendingInterface != nullptr ? "Script"
                         : proto != nullptr             ? proto->getName().getString()
                                                        : "node";
      auto const* const unbuilt = dynamic_cast<ZpUnbuiltNode const*>(entry.node);
      if (unbuilt != nullptr && !unbuilt->getDefName().isEmpty()) text += " '" + unbuilt->getDefName().str() + "'";
      return text + " at line " + std::to_string(entry.node->getOriginLine());
    }
  }
  return {};
}

// maxNesting bounds the sum over all open scopes. One node open in the file, with a PROTO inside
// it that has its collector and two open nodes, makes 1 + 3 = 4.
int32_t ZpVrmlActions::nesting() const {
  int32_t depth = 0;
  for (int32_t i = 0; i <= scopeTop_; ++i) depth += scopes_[static_cast<size_t>(i)]->getDepth();
  return depth;
}

// Ends the top entry, whether its node was read in full or pushed by useName: a Script first gets
// its node data, then the node goes to whatever is now on top.
int32_t ZpVrmlActions::nodeDone() {
  ZpParserScope* scope = getCurrentScope();
  ZpParserNodeEntry* entry = scope->top();
  if (entry == nullptr || entry->node == nullptr) return ZpVrmlInternalError;
  ZpNode* const node = entry->node;
  if (ZpVProto* const interface = entry->pendingInterface) {
    // A Script's interface is complete: its node data can be laid out now, and the
    // values read into the interface move into the node.
    ZpNodeData* const data = createNodeData(node, sceneManager_);
    if (data == nullptr) return ZpVrmlInternalError;
    int const count = interface->getNumFields();
    for (int i = 0; i < count; ++i) {
      auto const index = static_cast<unsigned short>(i);
      ZpField* const declared = interface->getField(index);
      // A field's value is either in the interface copy or, where the copy has no value object, in
      // the entry, put there by fieldName. A field that has neither was not named in the text and
      // is skipped.
      ZpField* const value = declared != nullptr ? declared : entry->interfaceValue(index);
      ZpField* const target = data->getField(i);
      if (value == nullptr || target == nullptr) continue;
      target->copyValue(value, node);
      // 0 marks the field as given; keepFinite passes 1 to leave a field to its default.
      data->setSpecified(index, 0);
      if (declared != nullptr) {
        // Once the node has the value, the interface's copy is emptied. A node left there would be
        // held a second time, and one that uses this Script would keep the Script alive through
        // its own interface.
        ZpField const* const fresh = getFieldPrototype(declared->getType());
        if (fresh != nullptr) declared->copyValue(fresh, interface);
      }
    }
    // IS mappings of a Script's fields were recorded against the node itself, so
    // nothing needs re-pointing here.
  }
  // pop drops the entry's reference, which may be the last, so one is held across the hand-over.
  // The pop has to come before attach, which takes the top entry for the parent.
  node->ref();
  scope->pop();
  int32_t const result = attach(node);
  node->unref();
  return result;
}

// Gives a finished node, or null for NULL, to its place: the top level when the stack is empty,
// the parent's selected field, or the body of the prototype being declared. When none of these
// applies the node is dropped, and the parse goes on.
int32_t ZpVrmlActions::attach(ZpNode* node) {
  ZpParserScope* scope = getCurrentScope();
  ZpParserNodeEntry* parent = scope->top();
  if (parent == nullptr) {
    if (node != nullptr) topLevel_.append(node);
    return 0;
  }
  if (parent->field != nullptr) {
    ZpNodeAuditor* const owner = valueOwner(*scope, *parent);
    switch (parent->field->getType()) {
      case ZpField::SFNode:
        // The count starts at 0 when the field is selected and rises below, so a second node for a
        // single-node field ends here.
        if (parent->valueCount > 0) return ZpVrmlInternalError;
        static_cast<SFNode*>(parent->field)->setLocalValue(node, owner);
        break;
      case ZpField::MFNode:
        static_cast<MFNode*>(parent->field)->set1LocalValue(parent->valueCount, node, owner);
        break;
      default: return ZpVrmlInternalError;
    }
    // A NULL counts as well, so in a list the node after it goes one position further.
    ++parent->valueCount;
    // A Script's fields are not marked here: its node has no laid-out data yet, and nodeDone marks
    // them when it copies the values.
    if (parent->pendingInterface == nullptr && parent->node != nullptr && parent->node->getNodeData() != nullptr)
      parent->node->getNodeData()->setSpecified(static_cast<unsigned short>(parent->fieldIndex), 0);
  } else if (parent->collector && node != nullptr && scope->getProto() != nullptr) {
    // bodyStart cleared the collector's field, and that is what brings body nodes here instead of
    // into the default value declared last.
    scope->getProto()->addBodyNode(node);
  } else if (node != nullptr && node->isPending()) {
    // An ignored value: nothing takes it, so its own loops would keep it alive. What the
    // rest of the file holds is left alone.
    std::vector<ZpNode*> others = openNodes();
    for (int i = 0; i < topLevel_.getNum(); ++i) others.push_back(topLevel_.get1LocalValue(i));
    // nodeDone still holds a reference, so node outlives the cut and can go when that reference is
    // dropped.
    ZpLoopFinder::cut(std::span(&node, 1), others);
  }
  return 0;
}

ZpNodeAuditor* ZpVrmlActions::valueOwner(ZpParserScope const& scope, ZpParserNodeEntry const& entry) {
  // Values of an interface belong to the interface; those of a declaration to the
  // prototype being declared.
  if (entry.pendingInterface != nullptr) return entry.pendingInterface;
  // An open Script has both an interface and a node, so the interface is asked for first. A
  // collector entry has neither and falls through to the scope's prototype.
  if (entry.node != nullptr) return entry.node;
  return scope.getProto();
}

// The first value of a field is just noted. When the field is given again, as in children [A B]
// and later children [C], A and B are set aside in the scope and the field is emptied, so that B
// does not stay behind C.
void ZpVrmlActions::replaceNodeValue(ZpParserNodeEntry& entry) {
  std::vector<int32_t>& given = entry.givenNodeFields;
  if (std::find(given.begin(), given.end(), entry.fieldIndex) == given.end()) {
    given.push_back(entry.fieldIndex);
    return;
  }
  // The value given first goes whole, not only the nodes the new one overwrites.
  ZpParserScope* const scope = getCurrentScope();
  // The nodes are referenced before the field is emptied, as the field may hold the last reference
  // to them.
  forEachNodeIn(entry.field, [scope](ZpNode* node) { scope->keepReplaced(node); });
  if (ZpField const* const empty = getFieldPrototype(entry.field->getType()))
    entry.field->copyValue(empty, valueOwner(*scope, entry));
}

void ZpVrmlActions::startListValue(ZpParserNodeEntry& entry) {
  // Tokens are stored by position, so a value given before would keep its tail.
  static_cast<MField*>(entry.field)->setLocalNum(0, nullptr);
  // A count left from an earlier list would make valueToken drop every token of this one.
  entry.valuesLeftOut = 0;
  if (entry.field->getType() == ZpField::MFString) pendingStrings_.start(static_cast<MFString*>(entry.field));
  // Given, even when empty: the default must not fill it when the node is built.
  entry.markSpecified();
}

// Remembers the name until nodeType has made the node it belongs to; no binding exists yet.
int32_t ZpVrmlActions::defName(ZpVrmlLexer& lexer) {
  pendingDef_ = lexer.textString();
  pendingDefName_ = lexer.textName();
  return 0;
}

// Looks the name up in the current scope alone, so a PROTO body does not see DEF names from around
// it. The node found is pushed as if it had been read, which lets nodeDone attach it in the same
// way as a new one.
int32_t ZpVrmlActions::useName(ZpVrmlLexer& lexer) {
  ZpParserScope* scope = getCurrentScope();
  ZpNode* const node = scope->findDef(lexer.textName());
  if (node == nullptr) return ZpVrmlDefNameNotFound;
  if (nesting() >= maxNesting) return ZpVrmlNestedTooDeeply;
  // Each default value of a PROTO interface is a name scope of its own; the name is
  // still resolved, as worlds in use rely on it.
  if (int32_t const madeIn = scope->getDefaultOfDef(lexer.textName()); madeIn >= 0 && madeIn != scope->getDefault()) {
    // With fields a and b at index 0 and 1, a DEF made in the default of a warns when used in the
    // default of b (0 against 1) or in the body (0 against -1), but not within the default of a.
    ZpFieldDescriptor const* const field = descriptorOf(scope->getProto(), madeIn);
    messages_.warning(defAcrossDefaultsWarning, lexer.text(), lexer.line(),
                      "USE of '%s', a DEF made in the default value of field '%s': each default value is a name "
                      "scope of its own",
                      lexer.text(), field != nullptr ? field->name.getString() : "");
  }
  ZpParserNodeEntry& entry = scope->push();
  entry.node = node;
  node->ref();
  return 0;
}

// Opens a node of the named type: finds the prototype, tests the limits, pushes an entry and makes
// a node that is not built yet. Its fields are filled by the actions that follow, until nodeDone.
int32_t ZpVrmlActions::nodeType(ZpVrmlLexer& lexer, int32_t token) {
  ZpVProto* proto = nullptr;
  if (!lookupProto(lexer.textName(), proto)) return ZpVrmlNodeNotFound;
  // A prototype is not yet defined inside its own declaration: an instance there
  // would hold its prototype through the prototype's own body.
  for (int32_t i = 1; i <= scopeTop_; ++i)
    if (scopes_[static_cast<size_t>(i)]->getProto() == proto) return ZpVrmlNodeNotFound;
  // The limits are tested before the push, so a refused node leaves the stack as it was. The node
  // about to be made is not counted yet, so a count equal to nodeLimit_ already refuses it.
  if (nesting() >= maxNesting) return ZpVrmlNestedTooDeeply;
  // Every node the world holds counts, whichever file or script made it.
  if (sceneManager_ != nullptr && ZpNodeCensus::count(sceneManager_) >= nodeLimit_) return ZpVrmlTooManyNodes;
  ZpParserScope* scope = getCurrentScope();
  ZpParserNodeEntry& entry = scope->push();
  if (token == ZpTokenScript) {
    // Each Script declares its own fields, so it gets its own copy of the interface;
    // its node data waits until the declarations are complete.
    ZpVProto* const interface = proto->copy();
    // This is the entry's reference to the copy, dropped when the entry is released.
    interface->ref();
    // The DEF name, or the text for an unnamed script, becomes the interface's name; fieldName
    // puts a line number in front of it once url is named.
    interface->setName(VbName(pendingDef_.isEmpty() ? unnamedScript : pendingDef_.getString()));
    entry.pendingInterface = interface;
    entry.node = createZpUnbuiltNode(interface, sceneManager_);
  } else {
    ZpNodeData* const data = createUnbuiltNodeData(proto, sceneManager_);
    if (data == nullptr) return ZpVrmlInternalError;
    entry.node = data->getNode();
  }
  entry.node->ref();
  // A line below 0 would turn into a very large unsigned number, so it is raised to 0 first.
  entry.node->setOrigin(messages_.getSourceIndex(), static_cast<uint32_t>(std::max<int32_t>(lexer.line(), 0)));
  if (!pendingDef_.isEmpty()) {
    entry.node->setDefName(pendingDef_);
    // The name is bound before the node's fields are read, so a USE inside the node finds the node
    // itself. Such a USE makes a loop of references, which is what the cut methods look for.
    scope->bindDef(pendingDefName_, entry.node, scope->getDefault());
    // Both are cleared, or the next node without a DEF would take this name.
    pendingDef_ = VbString();
    pendingDefName_ = nullptr;
  }
  return 0;
}

// Selects the field that the following value, node or IS applies to. The entry decides where the
// name is looked up: in a Script's own interface, in an ordinary node's data, or, for a collector,
// in the interface of the prototype being declared. An unknown name leaves the earlier selection
// in place.
int32_t ZpVrmlActions::fieldName(ZpVrmlLexer& lexer) {
  ZpParserScope* scope = getCurrentScope();
  ZpParserNodeEntry* entry = scope->top();
  if (entry == nullptr) return ZpVrmlInternalError;
  VbString const& name = lexer.textString();
  unsigned short index = ZpVProto::notFound;
  ZpField* field = nullptr;
  ZpField::Type type = ZpField::SFBool;
  ZpVProto const* owner = nullptr;
  if (ZpVProto* const interface = entry->pendingInterface) {
    owner = interface;
    index = interface->getFieldIndex(name, 0, 0, 0);
    if (index == ZpVProto::notFound) return ZpVrmlFieldNotFound;
    type = interface->getFieldDescriptor(index)->getType();
    field = interface->getField(index);
    if (field == nullptr) field = entry->interfaceValue(index);
    if (field == nullptr) {
      // The field is declared but the copy has no value object for it, so one is made and kept in
      // the entry until nodeDone copies it into the node.
      std::unique_ptr<ZpField> made(ZpField::create(type));
      if (made == nullptr) return ZpVrmlInternalError;
      // This address stays good: moving the unique_ptr and growing the vector move the owner, not
      // the field.
      field = made.get();
      entry->interfaceValues.emplace_back(index, std::move(made));
    }
    if (name == "url") {
      // The script is known by where its code is given.
      char line[16];
      std::snprintf(line, sizeof line, "%d", lexer.line() - 1);
      interface->setName(VbName((VbString(line) + interface->getName().getString()).getString()));
    }
  } else if (entry->node != nullptr) {
    ZpNodeData* const data = entry->node->getNodeData();
    if (data == nullptr) return ZpVrmlInternalError;
    index = data->getFieldIndex(name, 0, 0);
    if (index == ZpVProto::notFound) return ZpVrmlFieldNotFound;
    field = data->getField(static_cast<int>(index));
    type = data->getFieldType(static_cast<int>(index));
    owner = entry->node->getProto();
  } else {
    ZpVProto* const proto = scope->getProto();
    owner = proto;
    // A collector takes field names while the interface is read, where they select the field whose
    // default value follows. Once the body has begun there is nothing for them to select.
    if (proto == nullptr || scope->isInBody()) return ZpVrmlFieldNotFound;
    index = proto->getFieldIndex(name, 0, 0, 0);
    if (index == ZpVProto::notFound) return ZpVrmlFieldNotFound;
    field = proto->getField(index);
    type = proto->getFieldDescriptor(index)->getType();
  }
  if (field == nullptr) return ZpVrmlInternalError;
  entry->field = field;
  entry->fieldIndex = index;
  // Values are stored at this position, so each newly selected field starts from 0.
  entry->valueCount = 0;
  fieldType_ = type;
  // An eventIn is named by itself or, for an exposedField, by "set_" and its name.
  ZpFieldDescriptor const* const declared = descriptorOf(owner, index);
  selected_.name = name;
  selected_.line = lexer.line();
  // For an exposedField translation, set_translation selects the eventIn and translation the
  // field. The comparison with the declared name keeps an exposedField whose own name starts with
  // set_ from being taken for an eventIn.
  selected_.eventIn = declared != nullptr &&
                      (declared->getClass() == ZpField::EventIn ||
                       (declared->getClass() == ZpField::ExposedField && !(declared->name == name.getString()) &&
                        name.str().starts_with(eventInPrefix)));
  return 0;
}

// Ties the selected field of the open node to a field of the prototype this scope declares. Both
// must exist and agree in class and type before the mapping is recorded in the prototype.
int32_t ZpVrmlActions::isName(ZpVrmlLexer& lexer) {
  ZpParserScope* scope = getCurrentScope();
  ZpVProto* const proto = scope->getProto();
  if (proto == nullptr) return ZpVrmlIsOutsideProto;
  unsigned short const protoField = proto->getFieldIndex(lexer.textString(), 0, 0, 0);
  if (protoField == ZpVProto::notFound) return ZpVrmlIsNameNotFound;
  ZpParserNodeEntry* entry = scope->top();
  // A collector has no node, so an IS given directly in the interface ends here too.
  if (entry == nullptr || entry->node == nullptr || entry->fieldIndex < 0) return ZpVrmlInternalError;
  ZpVProto const* const nodeProto =
      entry->pendingInterface != nullptr ? entry->pendingInterface : entry->node->getProto();
  ZpFieldDescriptor const* const nodeSide = descriptorOf(nodeProto, entry->fieldIndex);
  ZpFieldDescriptor const* const protoSide = descriptorOf(proto, protoField);
  if (nodeSide == nullptr || protoSide == nullptr) return ZpVrmlInternalError;
  // An exposedField of the node may be tied to any class in the prototype. The reverse does not
  // hold: a node's eventIn tied to a prototype's exposedField is a mismatch.
  if (nodeSide->getClass() != ZpField::ExposedField && nodeSide->getClass() != protoSide->getClass())
    return ZpVrmlIsClassMismatch;
  if (nodeSide->getType() != protoSide->getType()) return ZpVrmlIsTypeMismatch;
  proto->addIS(entry->node, static_cast<unsigned short>(entry->fieldIndex), protoField);
  return 0;
}

// Prepares the selected field before its first token or node arrives, so that an earlier value
// leaves nothing behind. It relies on fieldName having set selected_ and fieldType_.
void ZpVrmlActions::valueStart() {
  // Cleared before the early returns, so that the check of an earlier image cannot carry over to
  // this value.
  image_ = ImageValue{};
  ZpParserNodeEntry* entry = getCurrentScope()->top();
  if (entry == nullptr || entry->field == nullptr) return;
  if (selected_.eventIn) {
    messages_.warning(eventInValueWarning, selected_.name.getString(), selected_.line,
                      "'%s' is an eventIn: a node may give it IS but no value; the value is ignored",
                      selected_.name.getString());
    // With no field selected, valueToken and valueEnd store nothing, and the tokens of the value
    // are read past.
    entry->field = nullptr;
    return;
  }
  // MFNode is a list as well, but it is sorted out first because the nodes it lets go must be kept
  // for a later USE.
  if (ZpField::Type const type = entry->field->getType(); type == ZpField::SFNode || type == ZpField::MFNode)
    replaceNodeValue(*entry);
  else if (type >= ZpField::multiOffset)
    startListValue(*entry);
  if (fieldType_ == ZpField::SFImage) {
    image_.field = entry->field;
    image_.name = selected_.name;
    image_.line = selected_.line;
  }
}

// Collects width, height and components from the first three tokens and answers whether the token
// may go on to the field. The tokens after them are pixels and pass straight through.
bool ZpVrmlActions::imageSizeToken(ZpVrmlLexer& lexer, ZpParserNodeEntry& entry) {
  if (entry.valueCount > 2) return true;
  int32_t const value = signedImageSize(lexer.textString());
  switch (entry.valueCount) {
    case 0:
      image_.width = value;
      return true;
    case 1:
      image_.height = value;
      // Too many pixels whatever the components: the components token refuses it.
      return VbImage::fits(image_.width, image_.height, 0);
    default:
      image_.components = value;
      if (VbImage::fits(image_.width, image_.height, image_.components)) return true;
      // fits tells no reason, so the causes are told apart in order: 2 x -2 x 3 is negative, 2 x 2
      // x 9 has too many components, and what is left is too large.
      if (image_.width < 0 || image_.height < 0)
        messages_.error(imageNegativeError, image_.name.getString(), image_.line,
                        "SFImage %d x %d x %d has a negative size; the value is ignored", image_.width,
                        image_.height, image_.components);
      else if (image_.components < 0 || image_.components > 4)
        messages_.error(imageComponentsError, image_.name.getString(), image_.line,
                        "SFImage %d x %d x %d has %d components per pixel, not 1 to 4; the value is ignored",
                        image_.width, image_.height, image_.components, image_.components);
      else
        messages_.error(imageTooLargeError, image_.name.getString(), image_.line,
                        "SFImage %d x %d x %d is larger than the largest image the player takes (%lld bytes); the "
                        "value is ignored",
                        image_.width, image_.height, image_.components, static_cast<long long>(VbImage::maxBytes));
      dropImage(entry);
      return false;
  }
}

// Empties the field and unselects it, so later tokens of the value go nowhere. With image_ cleared
// as well, imageEnd finds nothing to check and the image is reported once.
void ZpVrmlActions::dropImage(ZpParserNodeEntry& entry) {
  if (ZpField const* const empty = getFieldPrototype(ZpField::SFImage)) entry.field->copyValue(empty, nullptr);
  entry.field = nullptr;
  image_ = ImageValue{};
}

// Compares the pixels that were read with the size that was declared: too few drop the image, too
// many give a warning and leave it in place.
void ZpVrmlActions::imageEnd() {
  ZpParserNodeEntry* entry = getCurrentScope()->top();
  // An image that was refused earlier, or a value that is no image, has no matching field and
  // needs no check.
  if (entry == nullptr || image_.field == nullptr || entry->field != image_.field) {
    image_ = ImageValue{};
    return;
  }
  // Pixels without components carry nothing, so none are expected.
  int64_t const declared =
      image_.components == 0 ? 0 : static_cast<int64_t>(image_.width) * static_cast<int64_t>(image_.height);
  // valueCount includes the three size tokens: 2 x 2 x 3 followed by four pixels makes 7 - 3 = 4.
  // A value that ends within its sizes gives a negative number.
  int64_t const given = entry->valueCount - 3;
  if (given < declared) {
    messages_.error(imageShortError, image_.name.getString(), image_.line,
                    "SFImage %d x %d x %d declares %lld pixels but gives %lld; the value is ignored", image_.width,
                    image_.height, image_.components, static_cast<long long>(declared),
                    static_cast<long long>(given));
    dropImage(*entry);
    return;
  }
  if (given > declared)
    messages_.warning(imageLongWarning, image_.name.getString(), image_.line,
                      "SFImage %d x %d x %d declares %lld pixels but gives %lld; the extra pixels are ignored",
                      image_.width, image_.height, image_.components, static_cast<long long>(declared),
                      static_cast<long long>(given));
  image_ = ImageValue{};
}

// Closes a value in a set order: gathered strings go into the list, values left out are told,
// spare room is given back, and the numbers are checked last, when the field holds all it will
// get.
void ZpVrmlActions::valueEnd() {
  ZpParserNodeEntry* entry = getCurrentScope()->top();
  // A list of strings takes what was gathered for it, in room taken once.
  if (entry != nullptr && pendingStrings_.isFor(entry->field)) {
    // finish hands over the last part, which may itself not fit, so leftOut is read after it.
    pendingStrings_.finish();
    entry->valuesLeftOut = static_cast<int64_t>(pendingStrings_.leftOut());
  } else {
    // Strings gathered for a field that is no longer selected must not wait for the next value.
    pendingStrings_.drop();
  }
  if (entry == nullptr || entry->field == nullptr) return;
  reportLeftOut(*entry);
  // Lists of numbers grow their room as they are read, and give back what is left over.
  ZpField::Type const type = entry->field->getType();
  if (type >= ZpField::multiOffset && type != ZpField::MFString) static_cast<MField*>(entry->field)->trim();
  keepFinite(*entry);
}

// Ends a value that needs no list work: no strings to hand over and no room to trim, just the
// check of its numbers.
void ZpVrmlActions::singleValueEnd() {
  ZpParserNodeEntry* entry = getCurrentScope()->top();
  if (entry != nullptr && entry->field != nullptr) keepFinite(*entry);
}

// Puts a value that holds a number beyond the float range back to a default. For an ordinary node
// the choice and the message wait until the node is built; for a Script or a declaration both are
// settled here.
void ZpVrmlActions::keepFinite(ZpParserNodeEntry& entry) {
  if (ZpFiniteValues::allFinite(*entry.field)) return;
  ZpField const* const empty = getFieldPrototype(entry.field->getType());
  if (empty == nullptr) return;
  // The whole value goes, not just the number at fault: one such number in a list empties the list
  // to its type's prototype value.
  entry.field->copyValue(empty, nullptr);
  auto* const unbuilt =
      entry.node != nullptr ? static_cast<ZpUnbuiltNode*>(entry.node->dynamicCast(&ZpUnbuiltNode::typeGUID)) : nullptr;
  if (entry.pendingInterface == nullptr && unbuilt != nullptr && entry.fieldIndex >= 0) {
    // A node's class gives its defaults when it is built: the field is left unspecified
    // to take it, and the built node says which it took.
    auto const index = static_cast<unsigned short>(entry.fieldIndex);
    // 1 takes back the mark that was set when the value's first token or its list began.
    if (ZpNodeData* const data = entry.node->getNodeData()) data->setSpecified(index, 1);
    unbuilt->addUnusableField(index);
    return;
  }
  // A Script's field or a prototype's declaration has no default but its type's.
  std::string const shown = ZpFiniteValues::text(*empty);
  char const* const field = selected_.name.getString();
  std::string what;
  std::string where;
  // No node means the collector entry, so the field belongs to the declaration of a prototype;
  // otherwise it is a field of a Script.
  if (entry.node == nullptr) {
    ZpVProto const* const proto = getCurrentScope()->getProto();
    what = std::string("PROTO ") + (proto != nullptr ? proto->getName().getString() : "") + " field";
    where = messages_.at(selected_.line);
  } else {
    // A Script's interface copy is named after the Script, not its type.
    what = "Script";
    where = "in Script";
    if (unbuilt != nullptr && !unbuilt->getDefName().isEmpty())
      where += std::string(" '") + unbuilt->getDefName().getString() + "'";
    where += " " + messages_.at(static_cast<int32_t>(entry.node->getOriginLine()));
  }
  // Named here, also inside the work of a node that reads text (a Script's
  // createVrmlFromString).
  ZpNodeAtWork const outsideNodes(nullptr);
  ZpLog::postWarn(beyondFloatWarning, "%s %s holds a number beyond the float range; the default, %s, is used, %s",
                  what.c_str(), field, shown.c_str(), where.c_str());
}

// Stores one token at position valueCount of the selected field. Without a selected field the
// token is accepted and dropped, so an ignored value does not stop the parse.
int32_t ZpVrmlActions::valueToken(ZpVrmlLexer& lexer) {
  ZpParserNodeEntry* entry = getCurrentScope()->top();
  if (entry == nullptr || entry->field == nullptr) return 0;
  // The size check is asked when this field is the image being read; for other fields the token is
  // taken at once.
  bool const take = image_.field != entry->field || imageSizeToken(lexer, *entry);
  // A refused image takes nothing more.
  if (entry->field == nullptr) return 0;
  if (take) {
    // A long string goes to its field as the lexer read it: copying it on the way would hold
    // it twice.
    bool const taken = lexer.textView().size() >= kTakenTextBytes;
    if (entry->valuesLeftOut > 0) {
      // Past what the list can hold: counted, and told once at its end.
      ++entry->valuesLeftOut;
    } else if (pendingStrings_.isFor(entry->field)) {
      if (taken)
        pendingStrings_.add(lexer.takeText());
      else
        pendingStrings_.add(lexer.textView());
    } else {
      MField::QuietRefusals const quiet;
      if (taken)
        entry->field->takeLocalValue(lexer.takeText(), entry->valueCount);
      else
        entry->field->setLocalValue(lexer.textString(), entry->valueCount);
      // The first refusal starts the count and later tokens take the first branch. If a list holds
      // 5 of 8 values, valuesLeftOut ends at 3 and valueCount at 8, from which reportLeftOut works
      // out the 5.
      if (quiet.refused()) entry->valuesLeftOut = 1;
    }
  }
  // One mark per field is enough: every later token goes to the same field.
  if (entry->valueCount == 0) entry->markSpecified();
  // Tokens that were not stored count too: imageSizeToken and reportLeftOut need the number given
  // in the text.
  ++entry->valueCount;
  return 0;
}

// Declares a prototype and opens the scope in which its interface, and its body or url list, are
// read. A name that is built in or declared in an open scope is refused, so a declaration does not
// hide another.
int32_t ZpVrmlActions::protoName(ZpVrmlLexer& lexer, bool isExtern) {
  VbNameEntry const* const name = lexer.textName();
  void* found = nullptr;
  if (builtinProtos_ != nullptr && builtinProtos_->find(name, found)) return ZpVrmlProtoNameInUse;
  for (int32_t i = 0; i <= scopeTop_; ++i)
    if (scopes_[static_cast<size_t>(i)]->hasProto(name)) return ZpVrmlProtoNameInUse;
  if (nesting() >= maxNesting) return ZpVrmlNestedTooDeeply;
  // Every node the world holds counts, whichever file or script made it.
  if (sceneManager_ != nullptr && ZpNodeCensus::count(sceneManager_) >= nodeLimit_) return ZpVrmlTooManyNodes;
  ZpParserScope* scope = getCurrentScope();
  auto* const proto = new ZpVProto(VbName(name), isExtern ? 1u : 0u);
  if (!isExtern && scopeTop_ == 0 && firstProto_ == nullptr) {
    // findProto answers this one for an empty name. It takes a reference of its own, beside the
    // dictionary's.
    firstProto_ = proto;
    proto->ref();
  }
  // The name is entered before the declaration has been read, which is why nodeType must refuse a
  // prototype whose scope is still open.
  scope->getProtoDict().enter(name, proto);
  // This reference belongs to the dictionary and is dropped when the enclosing scope is released;
  // the inner scope takes none.
  proto->ref();
  ZpParserScope* inner = pushScope();
  inner->setProto(proto);
  // The collector stands at the bottom of the new scope's stack, where getDefault looks for it and
  // where attach finds it once the nodes above are done.
  inner->push().collector = true;
  return 0;
}

// Sends the url strings of an EXTERNPROTO to a list of their own, selected in the collector like a
// field, so that valueToken can fill it without knowing the difference.
int32_t ZpVrmlActions::urlListStart() {
  ZpParserNodeEntry* entry = getCurrentScope()->top();
  if (entry == nullptr) return ZpVrmlInternalError;
  urlList_ = std::make_unique<MFString>();
  entry->field = urlList_.get();
  // The list is no field of the prototype; with -1 here getDefault answers that no default value
  // is being read.
  entry->fieldIndex = -1;
  entry->valueCount = 0;
  return 0;
}

// Gives the list to the prototype and ends the declaration, since an EXTERNPROTO has no body to
// wait for.
int32_t ZpVrmlActions::urlListEnd() {
  ZpParserScope* scope = getCurrentScope();
  ZpParserNodeEntry* entry = scope->top();
  if (entry == nullptr || urlList_ == nullptr || entry->field != urlList_.get() || scope->getProto() == nullptr)
    return ZpVrmlInternalError;
  scope->getProto()->setURL(*urlList_);
  // Unselected before the list is freed, so the entry does not keep a pointer to it.
  entry->field = nullptr;
  urlList_.reset();
  scope->pop();
  popScope();
  return 0;
}

int32_t ZpVrmlActions::routeNode(ZpVrmlLexer& lexer, RouteEnd& end) {
  // The end is reset first, so a name that is not found leaves no node from an earlier route
  // behind.
  end = RouteEnd{};
  end.name = lexer.textString();
  end.node = getCurrentScope()->findDef(lexer.textName());
  return end.node != nullptr ? 0 : ZpVrmlDefNameNotFound;
}

// Resolves the field of a route end and checks its direction: a source must be an eventOut and a
// destination an eventIn, while an exposedField serves as either.
int32_t ZpVrmlActions::routeField(ZpVrmlLexer& lexer, RouteEnd& end, bool source) {
  if (end.node == nullptr) return ZpVrmlInternalError;
  ZpVProto const* const proto = end.node->getProto();
  if (proto == nullptr) return ZpVrmlInternalError;
  unsigned short const index = proto->getFieldIndex(lexer.textString(), 0, source ? 0 : 1, source ? 1 : 0);
  if (index == ZpVProto::notFound) return ZpVrmlFieldNotFound;
  ZpNodeData* const data = end.node->getNodeData();
  end.field = data != nullptr ? data->getField(static_cast<int>(index)) : nullptr;
  // An end without node data, or without a field at this index, stops here, so a route is not
  // added from it.
  if (end.field == nullptr) return ZpVrmlInternalError;
  end.index = index;
  ZpField::Class const cls = proto->getFieldDescriptor(index)->getClass();
  if (cls == ZpField::ExposedField) return 0;
  if (source) return cls == ZpField::EventOut ? 0 : ZpVrmlEventOutExpected;
  return cls == ZpField::EventIn ? 0 : ZpVrmlEventInExpected;
}

// perform calls this after both ends have resolved, so both nodes are set and have their data.
void ZpVrmlActions::addRoute(int32_t line) {
  ZpNodeData* const from = routeFrom_.node->getNodeData();
  ZpNodeData* const to = routeTo_.node->getNodeData();
  // A route given again is not made; the repeats of a file are told once, when it ends.
  if (from != nullptr && to != nullptr && from->hasRoute(routeFrom_.index, to, routeTo_.index)) {
    // The text is made for the first repeat; later ones just raise the count, however many there
    // are.
    if (duplicateRoutes_++ == 0) {
      firstDuplicateLine_ = line;
      firstDuplicate_ = routeText(routeFrom_, routeTo_);
    }
    return;
  }
  // A mismatched route is warned about by addRoute itself and not made; the parse goes on.
  from->addRoute(routeFrom_.index, to, routeTo_.index, line, 0, 0);
}

// Gives a route in the form ROUTE Clock.field TO Mover.field. The field part is the name the node
// data has for the index, which may differ from the spelling in the text.
std::string ZpVrmlActions::routeText(RouteEnd const& from, RouteEnd const& to) {
  auto const end = [](RouteEnd const& e) {
    ZpNodeData* const data = e.node->getNodeData();
    return e.name.str() + "." + (data != nullptr ? data->getFieldName(e.index).getString() : "");
  };
  return "ROUTE " + end(from) + " TO " + end(to);
}

void ZpVrmlActions::reportLeftOut(ZpParserNodeEntry& entry) {
  if (entry.valuesLeftOut <= 0 || entry.field == nullptr) return;
  // The count is zeroed as it is read, so valueEnd and reportGathered do not both tell of the same
  // list.
  int64_t const leftOut = std::exchange(entry.valuesLeftOut, 0);
  ZpVProto const* const type = entry.node != nullptr ? entry.node->getProto() : nullptr;
  char limit[32];
  messages_.error(listCutError, nullptr, selected_.line,
                  "%s field '%s' of %s holds no more than its first %lld values (%s=%s bytes); the %lld values after "
                  "them are left out",
                  ZpField::getTypeString(entry.field->getType()), selected_.name.getString(),
                  type != nullptr ? type->getName().getString() : "the node", static_cast<long long>(entry.valueCount - leftOut),
                  MField::kLimitSetting, ZpSizeSetting::text(MField::maxBytes(), limit), static_cast<long long>(leftOut));
}

// Tells what was gathered over the whole parse instead of at each place: lists that were cut and
// are still open, and repeated routes.
void ZpVrmlActions::reportGathered() {
  // A list the parse stopped in says what it left out too.
  for (int32_t i = 0; i <= scopeTop_; ++i)
    if (ZpParserNodeEntry* const entry = scopes_[static_cast<size_t>(i)]->top()) reportLeftOut(*entry);
  if (duplicateRoutes_ == 0) return;
  // The count includes the repeat that is named, so 3 repeats are told as that one and 2 more.
  if (duplicateRoutes_ == 1)
    messages_.warning(duplicateRouteWarning, nullptr, firstDuplicateLine_, "Duplicate route: %s",
                      firstDuplicate_.c_str());
  else
    messages_.warning(duplicateRouteWarning, nullptr, firstDuplicateLine_,
                      "Duplicate route: %s, and %lld more duplicate routes in the file", firstDuplicate_.c_str(),
                      static_cast<long long>(duplicateRoutes_ - 1));
  // Cleared so that a second call does not tell of the same routes again.
  duplicateRoutes_ = 0;
  firstDuplicate_.clear();
}

// Adds a field or event to the interface being declared. A Script's interface is asked for first,
// because a Script inside a PROTO body has both its own interface and the scope's prototype around
// it. With neither, the declaration is dropped and the parse goes on.
int32_t ZpVrmlActions::declare(ZpVrmlLexer& lexer, int32_t cls) {
  ZpParserScope* scope = getCurrentScope();
  ZpParserNodeEntry* entry = scope->top();
  ZpVProto* target = entry != nullptr ? entry->pendingInterface : nullptr;
  if (target == nullptr) target = scope->getProto();
  if (target == nullptr) return 0;
  VbString const& name = lexer.textString();
  // A duplicate is told here, where its file and line are known, and ignored.
  if (target->getFieldIndex(name, 1, 0, 0) != ZpVProto::notFound) {
    messages_.warning(duplicateFieldWarning, name.getString(), lexer.line(),
                      "duplicate field '%s' ignored. Duplicate fields are not allowed and may cause unpredictable "
                      "results",
                      name.getString());
    return 0;
  }
  // A clash of event names is a warning and no more: the field is still added below if there is
  // room for it.
  checkEventClash(target, name, cls, lexer.line());
  if (!target->hasRoomFor(static_cast<ZpField::Type>(fieldType_), static_cast<ZpField::Class>(cls)))
    return ZpVrmlTooManyFields;
  target->addField(name, static_cast<ZpField::Type>(fieldType_), static_cast<ZpField::Class>(cls));
  return 0;
}

// Warns when an exposedField and a separately declared event would answer to one name. Either may
// be declared first, so an event looks for the exposedField behind its name, and an exposedField
// size looks for an eventIn set_size and an eventOut size_changed.
void ZpVrmlActions::checkEventClash(ZpVProto const* target, VbString const& name, int32_t cls, int32_t line) const {
  std::string const& text = name.str();
  // Which declared class would name the same event, under which name.
  auto const clash = [&](std::string const& other, int32_t otherClass, std::string const& event) {
    unsigned short const index = target->getFieldIndex(VbString(other), 1, 0, 0);
    ZpFieldDescriptor const* const found = descriptorOf(target, index);
    // A match of another class is no clash: a plain field size beside an eventIn set_size is left
    // alone.
    if (index == ZpVProto::notFound || found == nullptr || found->getClass() != otherClass) return;
    messages_.warning(eventClashWarning, text.c_str(), line, "%s '%s' and %s '%s' name the same event '%s'",
                      className(cls), text.c_str(), className(otherClass), other.c_str(), event.c_str());
  };
  // The length test keeps a name that is just the prefix from being looked up as an empty name.
  if (cls == ZpField::EventIn && text.starts_with(eventInPrefix) && text.size() > eventInPrefix.size())
    clash(text.substr(eventInPrefix.size()), ZpField::ExposedField, text);
  if (cls == ZpField::EventOut && text.ends_with(eventOutSuffix) && text.size() > eventOutSuffix.size())
    clash(text.substr(0, text.size() - eventOutSuffix.size()), ZpField::ExposedField, text);
  if (cls == ZpField::ExposedField) {
    std::string const eventIn = std::string(eventInPrefix) + text;
    std::string const eventOut = text + std::string(eventOutSuffix);
    clash(eventIn, ZpField::EventIn, eventIn);
    clash(eventOut, ZpField::EventOut, eventOut);
  }
}

// Moves the declaration from its interface to its body. From here fieldName refuses names at the
// collector.
int32_t ZpVrmlActions::bodyStart() {
  ZpParserScope* scope = getCurrentScope();
  scope->setInBody(true);
  // The default value read last may still be selected, and the first body node would go into it.
  if (ZpParserNodeEntry* collector = scope->top()) collector->field = nullptr;
  return 0;
}

// The collector goes first, then the scope with its DEF names and inner prototypes. The finished
// prototype stays in the enclosing scope's dictionary.
int32_t ZpVrmlActions::bodyEnd() {
  ZpParserScope* scope = getCurrentScope();
  scope->pop();
  popScope();
  return 0;
}
