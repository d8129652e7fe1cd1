#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VbString.h"
#include "ZpFetchStream.h"
#include "ZpRefCount.h"

class ZpLanguageManager;
class ZpSceneManager;
class ZpScript;
class ZpTransactionManager;

// The download of one url entry of a Script node. The data arrives on the host's thread
// and is collected here; the outcome is handed to the transaction thread by a transaction
// (priority 1, so that a flush waiting for this script lets it through), where the language
// manager's sourceFetched gives it to the node.
//
// Shared by reference count: the node holds one reference while it wants the outcome, the
// fetch list one around each callback (fetchHold) and the hand-over transaction one until
// it has run or been dropped, so whichever thread lets go last deletes the stream.
class ZpScriptFetchStream : public ZpFetchStream, public ZpRefCount {
public:
  // On the transaction thread. The caller takes the first reference.
  ZpScriptFetchStream(ZpSceneManager* sceneManager, ZpScript* script, ZpLanguageManager* languages);
  ~ZpScriptFetchStream() override;

  // Asks the fetch list for url; false when there is no fetch list or host to ask.
  bool start(VbString const& url);
  // The node no longer wants the outcome (its url changed, or it goes): nothing more
  // reaches it, and the download is withdrawn. Transaction thread.
  void detach();

  ZpScript* getScript() const { return script_; }
  ZpSceneManager* getSceneManager() const { return sceneManager_; }
  // The bytes received; complete once the outcome reached the transaction thread.
  std::vector<char> const& getSource() const { return bytes_; }

  // Host thread.
  uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override;
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  std::string ownerText() const override { return owner_; }
  void fetchHold() override { ref(); }
  void fetchRelease() override { unref(); }
  // The world waits for its scripts' sources.
  bool holdsLoad() const override { return true; }

private:
  class Delivery;
  // The outcome, on the transaction thread.
  void deliver();

  ZpSceneManager* sceneManager_;
  ZpTransactionManager* transactionManager_;
  // Read and cleared on the transaction thread only.
  ZpScript* script_;
  ZpLanguageManager* languages_;
  // Written on the delivering thread until fetchComplete hands them over.
  std::vector<char> bytes_;
  uint32_t failed_ = 1;
  VbString url_;
  VbString mimeType_;
  // The Script, as warnings about its download end; set once at construction.
  std::string const owner_;
};
