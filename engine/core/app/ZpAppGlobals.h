#pragma once

class VbDict;
class ZpFetchList;
class ZpKelManager;
class ZpLanguageManager;
class ZpNativeLibraryManager;
class ZpPlayerPrefs;
class ZpTypeManager;
class ZptThreadManager;

// The process-wide services every scene shares, reached through getZpApp(ZpAppTypeGlobals).
class ZpAppGlobals {
public:
  ZpAppGlobals() = default;
  ZpAppGlobals(const ZpAppGlobals&) = delete;
  ZpAppGlobals& operator=(const ZpAppGlobals&) = delete;
  virtual ~ZpAppGlobals() = default;

  // Built-in prototypes: interned type name -> ZpVProto*.
  virtual VbDict* getProtoDict() = 0;
  // Lexer dictionaries: interned text -> token code.
  virtual VbDict* getPunctuationDict() = 0;
  virtual VbDict* getKeywordDict() = 0;
  virtual ZpTypeManager* getTypeManager() = 0;
  virtual ZpFetchList* getFetchList() = 0;
  virtual ZptThreadManager* getThreadManager() = 0;
  virtual ZpLanguageManager* getLanguageManager() = 0;
  virtual ZpNativeLibraryManager* getNativeLibraryManager() = 0;
  virtual ZpKelManager* getRendererManager() = 0;
  virtual ZpPlayerPrefs* getPlayerPrefs() = 0;
};
