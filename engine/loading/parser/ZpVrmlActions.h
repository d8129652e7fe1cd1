#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AuditedMFNode.h"
#include "VbString.h"
#include "ZpParserScope.h"
#include "ZpPendingStrings.h"
#include "ZpVrmlRules.h"

class MFString;
class VbDict;
class VbNameEntry;
class ZpField;
class ZpNode;
class ZpNodeAuditor;
class ZpSceneManager;
class ZpVProto;
class ZpVrmlLexer;
class ZpVrmlMessages;

// The semantic actions of the VRML97 grammar: placeholder nodes with their field
// values, DEF and USE, PROTO and EXTERNPROTO declarations with their interfaces, IS
// mappings and ROUTEs, over a stack of scopes.
class ZpVrmlActions {
public:
  // Where a ROUTE statement starts or ends: the node, its field and the field index.
  struct RouteEnd {
    VbString name;
    ZpNode* node = nullptr;
    ZpField* field = nullptr;
    uint16_t index = 0;
  };

  // How deep nodes and declarations may nest: every tree walk of the engine
  // (building, initialising, drawing, releasing) recurses once per level.
  static constexpr int32_t maxNesting = 1000;

  // builtinProtos may be null (no built-in types). Warnings and errors that do not
  // end the parse go to messages.
  ZpVrmlActions(ZpSceneManager* sceneManager, VbDict const* builtinProtos, ZpVrmlMessages const& messages);
  // Without a scene manager, cuts the loops among the nodes left unbuilt first.
  ~ZpVrmlActions();
  ZpVrmlActions(ZpVrmlActions const&) = delete;
  ZpVrmlActions& operator=(ZpVrmlActions const&) = delete;

  // Runs one action on the lexer's current token (token is its code). 0, or a
  // negative error code.
  int32_t perform(ZpVrmlRules::Action action, ZpVrmlLexer& lexer, int32_t token);

  // A field's value begins. A value given to an eventIn is warned about and dropped:
  // an eventIn has no value to set.
  void valueStart();
  // An SFImage value has ended: the pixels it gave are checked against its size.
  void imageEnd();
  // The end of a field's value: a list read token by token is sized to what it holds.
  void valueEnd();
  // The end of a single value (a number, a vector, a string...).
  void singleValueEnd();
  // A list of strings still being read gets what was read of it (the parse stopped).
  void finishStrings() { pendingStrings_.finish(); }
  // The parse has ended: what was gathered to be told once (duplicate routes, a list cut
  // short) is told now.
  void reportGathered();
  // The strings gathered for the list of strings being read.
  ZpPendingStrings& pendingStrings() { return pendingStrings_; }

  // The field type of the last field type keyword or selected field.
  int32_t getFieldType() const { return fieldType_; }
  void setFieldType(int32_t type) { fieldType_ = type; }

  AuditedMFNode const& getTopLevelNodes() const { return topLevel_; }
  ZpParserScope* getFileScope() const { return scopes_.front().get(); }
  ZpParserScope* getCurrentScope() const { return scopes_[static_cast<size_t>(scopeTop_)].get(); }
  ZpVProto* getFirstProto() const { return firstProto_; }
  RouteEnd const& getRouteFrom() const { return routeFrom_; }
  RouteEnd const& getRouteTo() const { return routeTo_; }

  // Cuts the reference loops among the nodes not built (the top-level nodes and the
  // nodes still open in a scope), which no loop timer ever hears of. Only for nodes
  // that will never be built: a read that builds nothing, or a load dropped before
  // its build.
  void cutUnbuiltLoops();
  // Cuts the loops among the nodes only the open entries reach: a parse that failed at
  // its end before its complete nodes are built. The complete nodes keep theirs.
  void cutOpenLoops();

  // The innermost node still being read, for a message about a file that ends inside
  // it: "Transform 'Top' at line 2"; "" when every node was closed.
  std::string innermostOpenNode() const;

  // The built-in dictionary first, then every scope's PROTOs from the innermost out.
  bool lookupProto(VbNameEntry const* name, ZpVProto*& proto) const;
  // "" is the first PROTO of the file; null when not found.
  ZpVProto* findProto(VbString const& name) const;
  // A cleared scope on top of the stack, reusing one popped before.
  ZpParserScope* pushScope();
  void popScope();

private:
  // Node entries open in all scopes, collectors included.
  int32_t nesting() const;
  // The nodes of the open entries, with the nodes in an open Script's values.
  std::vector<ZpNode*> openNodes() const;
  int32_t nodeDone();
  int32_t attach(ZpNode* node);
  // Where entry's selected field keeps its node values: a Script's interface, the
  // node, or the prototype being declared.
  static ZpNodeAuditor* valueOwner(ZpParserScope const& scope, ZpParserNodeEntry const& entry);
  // A node field given a second time: the nodes of its first value go to the scope.
  void replaceNodeValue(ZpParserNodeEntry& entry);
  // A list field's value begins: it replaces what the field held, and an empty list
  // counts as given.
  void startListValue(ZpParserNodeEntry& entry);
  // Cuts the loops among scope's replaced values that nothing else of the parse reaches,
  // as the scope ends: only they held those nodes, and no build walk meets them.
  void cutReplacedLoops(ZpParserScope const& scope);
  int32_t defName(ZpVrmlLexer& lexer);
  int32_t useName(ZpVrmlLexer& lexer);
  int32_t nodeType(ZpVrmlLexer& lexer, int32_t token);
  int32_t fieldName(ZpVrmlLexer& lexer);
  int32_t isName(ZpVrmlLexer& lexer);
  int32_t valueToken(ZpVrmlLexer& lexer);
  int32_t protoName(ZpVrmlLexer& lexer, bool isExtern);
  int32_t urlListStart();
  int32_t urlListEnd();
  int32_t routeNode(ZpVrmlLexer& lexer, RouteEnd& end);
  int32_t routeField(ZpVrmlLexer& lexer, RouteEnd& end, bool source);
  int32_t declare(ZpVrmlLexer& lexer, int32_t cls);
  int32_t bodyStart();
  int32_t bodyEnd();
  // The one place a parsed route is made.
  void addRoute(int32_t line);
  // "ROUTE Clock.fraction_changed TO Mover.set_fraction", by DEF names.
  static std::string routeText(RouteEnd const& from, RouteEnd const& to);
  // A list that could not hold all its values says so, once, with their count.
  void reportLeftOut(ZpParserNodeEntry& entry);
  // Reads an SFImage size token before the field does; false holds the token back.
  // A size beyond the largest image is refused whole, with an error at its line.
  bool imageSizeToken(ZpVrmlLexer& lexer, ZpParserNodeEntry& entry);
  // Empties the image being read and drops the rest of its value.
  void dropImage(ZpParserNodeEntry& entry);
  // A value of floats with a number beyond a float's range takes its default, with
  // one warning naming the node, the field and the default.
  void keepFinite(ZpParserNodeEntry& entry);
  // Warns when a declaration and an exposedField of target name one event.
  void checkEventClash(ZpVProto const* target, VbString const& name, int32_t cls, int32_t line) const;

  // The field the last field name selected: messages about its value name it.
  struct Selected {
    VbString name;
    int32_t line = 0;
    bool eventIn = false;
  };
  // The SFImage value being read, with the size it declares.
  struct ImageValue {
    ZpField* field = nullptr;
    VbString name;
    int32_t line = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
  };

  ZpSceneManager* sceneManager_;
  VbDict const* builtinProtos_;
  ZpVrmlMessages const& messages_;
  // The world's node bound, read once for the parse.
  int64_t nodeLimit_;
  // The strings of the list value being read.
  ZpPendingStrings pendingStrings_;
  Selected selected_;
  ImageValue image_;
  std::vector<std::unique_ptr<ZpParserScope>> scopes_;
  int32_t scopeTop_ = -1;
  ZpVProto* firstProto_ = nullptr;
  VbString pendingDef_;
  VbNameEntry const* pendingDefName_ = nullptr;
  int32_t fieldType_ = 0;
  AuditedMFNode topLevel_;
  RouteEnd routeFrom_;
  RouteEnd routeTo_;
  // The url list of the EXTERNPROTO being read.
  std::unique_ptr<MFString> urlList_;
  // Routes given again, with the first of them: told once when the parse ends.
  int64_t duplicateRoutes_ = 0;
  int32_t firstDuplicateLine_ = 0;
  std::string firstDuplicate_;
};
