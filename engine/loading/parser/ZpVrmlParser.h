#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "VbString.h"
#include "ZpNumberRun.h"
#include "ZpStringRun.h"
#include "ZpParser.h"
#include "ZpParserDictionaries.h"
#include "ZpVrmlActions.h"
#include "ZpVrmlLexer.h"
#include "ZpVrmlMessages.h"
#include "ZpVrmlRules.h"
#include "ZpVrmlTokenSink.h"

class AuditedMFNode;
class VbNameEntry;
class ZpParserScope;
class ZpSceneManager;
class ZpVProto;

// The VRML97 push parser: the lexer hands each token to a table-driven grammar
// engine, whose actions turn the text into placeholder nodes with their field
// values, DEF names, PROTO and EXTERNPROTO declarations, IS mappings and routes.
// Nothing is built here: that is done later from the top-level nodes.
//
// Without a scene manager, and with dictionaries of its own, it parses text with no
// application or scene at all.
class ZpVrmlParser : public ZpParser, private ZpVrmlTokenSink {
public:
  // Borrows the application's dictionaries (none while no application runs: then
  // every word is a plain name and no node type is known).
  explicit ZpVrmlParser(ZpSceneManager* sceneManager);
  ZpVrmlParser(ZpSceneManager* sceneManager, ZpParserDictionaries const& dictionaries);
  // Finishes an unfinished parse (reporting what the end of input gives), then
  // releases everything not handed over.
  ~ZpVrmlParser() override;
  // The text will not be finished (its download failed or was cut short): the
  // destructor then reports nothing about its end.
  void abandon() { abandoned_ = true; }

  // See ZpParser. Once an error was reported, answers 0 without reading; an error
  // not yet reported is answered again.
  int32_t parse(char const* data, long length, long flags) override;
  void dumpStateStack() override;
  // Logs code's message with the line, the current token and the source, and counts
  // the error.
  void reportError(long code) override;
  // The message of a result code.
  static VbString errorText(long code);

  bool lookupProto(VbNameEntry const* name, ZpVProto*& proto) const { return actions_.lookupProto(name, proto); }
  ZpVProto* findProto(VbString const& name) const { return actions_.findProto(name); }
  ZpParserScope* pushScope() { return actions_.pushScope(); }
  // See ZpVrmlActions::cutUnbuiltLoops.
  void cutUnbuiltLoops() { actions_.cutUnbuiltLoops(); }
  void cutOpenLoops() { actions_.cutOpenLoops(); }

  AuditedMFNode const& getTopLevelNodes() const { return actions_.getTopLevelNodes(); }
  ZpParserScope* getFileScope() const { return actions_.getFileScope(); }
  ZpVProto* getFirstProto() const { return actions_.getFirstProto(); }
  // The ends of the last ROUTE read.
  ZpVrmlActions::RouteEnd const& getRouteFrom() const { return actions_.getRouteFrom(); }
  ZpVrmlActions::RouteEnd const& getRouteTo() const { return actions_.getRouteTo(); }

  // The file or URL the text comes from, named in every message; "" for none.
  void setSourceName(VbString const& name) { messages_.setSource(name); }
  VbString const& getSourceName() const { return messages_.getSource(); }
  // The node whose call has the text read (a Script building nodes from a string or a
  // URL, as ZpNodeOrigin describes it): a refusal for the world's bounds names it too.
  void setRequester(std::string who) { requester_ = std::move(who); }

  int32_t getLineNumber() const { return lexer_.line(); }
  int32_t getErrorCount() const { return errorCount_; }
  char const* getTokenText() const { return lexer_.text(); }
  ZpSceneManager* getSceneManager() const { return sceneManager_; }

private:
  struct StackEntry {
    uint8_t rule;
    uint16_t position;
  };

  int32_t step(int32_t token, bool& skipLine) override;
  int32_t perform(uint8_t action, int32_t token, bool& skipLine);

  // Lets the lexer hand over the elements of a list of numbers or strings while the
  // grammar waits between them at entry, or stops it.
  void aimValueRun(StackEntry const& entry);

  // The rule programs, looked up once.
  std::span<uint8_t const> programs_[ZpVrmlRules::ruleCount];
  // Per rule: where a list of numbers or strings waits between its elements, or noRun.
  static constexpr uint16_t noRun = 0xffff;
  uint16_t runPosition_[ZpVrmlRules::ruleCount];
  ZpNumberRun numbers_;
  ZpStringRun strings_;
  ZpParserDictionaries dictionaries_;
  ZpVrmlLexer lexer_;
  std::vector<StackEntry> stack_;
  ZpVrmlMessages messages_;
  ZpVrmlActions actions_;
  ZpSceneManager* sceneManager_;
  bool resultFlag_ = false;
  int32_t errorCount_ = 0;
  bool abandoned_ = false;
  // The first error parse answered, until it is reported.
  int32_t failure_ = 0;
  std::string requester_;
};
