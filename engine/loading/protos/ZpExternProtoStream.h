#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VbString.h"
#include "ZpFetchStream.h"

class MFString;
class ZpExternProtoClient;
class ZpFetchMultiStream;
class ZpNode;
class ZpSceneManager;
class ZpVrmlParser;

// Finds the implementation of an EXTERNPROTO (kind 0) or a script language (kind 1)
// for its client: a built-in URN in first place resolves at once to a native proc;
// otherwise the url list is fetched, the first file that arrives is parsed, and the
// client is told (definitionFetched) so it can take its PROTO from the parser.
//
// Nodes built while the definition is on its way wait in the stream. The stream does
// not hold them (each holds the prototype that owns the stream): a node that goes away
// first takes itself off the list.
class ZpExternProtoStream : public ZpFetchStream {
public:
  ZpExternProtoStream(MFString const& urls, uint32_t kind, ZpExternProtoClient* client, ZpSceneManager* sceneManager);
  ZpExternProtoStream(VbString const& url, uint32_t kind, ZpExternProtoClient* client, ZpSceneManager* sceneManager);
  // Leaves the download (the client hears nothing more), forgets the waiting nodes and
  // deletes the parser.
  ~ZpExternProtoStream() override;

  // 1 when nothing more will happen: no URLs, or the first URL is a built-in URN that
  // resolved (the client has its proc). 0 when a download was started.
  uint32_t start(ZpSceneManager* sceneManager, long baseURLIndex);
  // start fetched nothing because the world's files are over their bounds (told already).
  bool refusedForBounds() const { return refusedForBounds_; }
  // 1 when url is a built-in URN whose entry of this stream's kind was handed to the
  // client.
  uint32_t resolveBuiltinURN(VbString const& url);

  // A node already waiting is not added again.
  void addWaitingNode(ZpNode* node);
  void removeWaitingNode(ZpNode* node);
  bool isWaiting(ZpNode* node) const;
  // Empties the list.
  std::vector<ZpNode*> takeWaitingNodes();

  uint32_t fetchBegin(ZpFetchRequest* request) override;
  uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override;
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  uint32_t fetchMultiFailed() override;
  // The nodes of the prototype wait for it.
  bool holdsLoad() const override { return true; }

  uint32_t getKind() const { return kind_; }
  ZpExternProtoClient* getClient() const { return client_; }
  ZpSceneManager* getSceneManager() const { return sceneManager_; }
  int32_t getNumURLs() const { return static_cast<int32_t>(urls_.size()); }
  // The parsed definition file, null when none was fetched (or it did not parse).
  ZpVrmlParser* getParser() const { return parser_.get(); }
  // The text after "#" of the URL that delivered the definition ("" for the first PROTO).
  VbString const& getDefinitionName() const { return definitionName_; }
  void setDefinitionName(VbString const& name) { definitionName_ = name; }

private:
  void releaseMultiStream();
  // Deletes the parser. Only the file's PROTOs are ever used: its other nodes are never
  // built, so their reference loops are cut for them to go with it.
  void dropParser();

  std::vector<VbString> urls_;
  bool refusedForBounds_ = false;
  uint32_t kind_;
  std::unique_ptr<ZpVrmlParser> parser_;
  ZpSceneManager* sceneManager_;
  VbString definitionName_;
  ZpExternProtoClient* client_;
  std::vector<ZpNode*> waiting_;
  ZpFetchMultiStream* multiStream_ = nullptr;
};
