#pragma once

#include <cstdint>
#include <string>

#include "VbArray.h"
#include "VbString.h"

class ZpNodeData;
class ZpSceneAPI;

// One running script, made by a language module (the JavaScript module or the host's
// Java support) for one Script node. The engine runs no script code itself: the node
// hands its source, its fields and its events to these operations.
//
// A JavaScript module is a library loaded by name whose language entry (createJavascript,
// see ZpNativeLibraryRegistrar) is called with (the scene's ZpSceneAPI*, 1) and answers a
// new instance as a ZpLanguage* converted to void*, or null; with (instance, 0) it frees
// one. The node ends an instance only through release.
//
// Every operation is called on the scene's transaction thread.
class ZpLanguage {
public:
  virtual ~ZpLanguage();

  // The instance is done and may free itself; the node forgets it (after a failed
  // compile, after shutdown).
  virtual void release() = 0;
  // Once, after compile and the field declarations.
  virtual void initialize() = 0;
  // Before the instance is dropped because the url changed or the node goes.
  virtual void shutdown() = 0;
  // The eventIns of eventInIndexes (field indexes of data) have just arrived.
  virtual void processEvents(ZpNodeData* data, VbArray<uint16_t>* eventInIndexes) = 0;
  // Once after each event cascade that delivered events.
  virtual void eventsProcessed() = 0;
  // Field index of data is a field (class field) the script may read and keep.
  virtual void addField(ZpNodeData* data, unsigned short index) = 0;
  // Field index of data is an eventOut the script may send.
  virtual void addEventOut(ZpNodeData* data, unsigned short index) = 0;
  // The whole source (length bytes, NUL-terminated; null when there is none); 0 on failure.
  virtual uint32_t compile(char const* source, int32_t length) = 0;

  ZpSceneAPI* getSceneAPI() const { return sceneAPI_; }
  VbString const& getName() const { return name_; }
  void setName(VbString const& name) { name_ = name; }
  // The file line the url field stood on, less one; the interpreter adds it to the line
  // numbers of its own messages.
  int32_t getBaseLineNo() const { return baseLineNo_; }
  void setBaseLineNo(int32_t line) { baseLineNo_ = line; }
  // The file the script's lines are lines of: the world file its url stood in, or the
  // file its code was downloaded from; "" when not known.
  VbString const& getSourceFile() const { return sourceFile_; }
  void setSourceFile(VbString const& file) { sourceFile_ = file; }
  // "line N of 'file'" (or "line N") for the messages about the script's lines.
  std::string lineText(int32_t line) const;
  // The scene's base URL against which the script resolves relative URLs.
  int32_t getBaseURLIndex() const { return baseURLIndex_; }
  void setBaseURLIndex(int32_t index) { baseURLIndex_ = index; }

protected:
  // sceneAPI may be null (a script made without a scene).
  explicit ZpLanguage(ZpSceneAPI* sceneAPI) : sceneAPI_(sceneAPI) {}
  ZpLanguage(ZpLanguage const&) = default;
  ZpLanguage& operator=(ZpLanguage const&) = default;

private:
  ZpSceneAPI* sceneAPI_ = nullptr;
  VbString name_;
  int32_t baseLineNo_ = 0;
  int32_t baseURLIndex_ = -1;
  VbString sourceFile_;
};
