#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "VbString.h"

class MFString;
class ZpNativeProc;
class ZpSceneManager;
class ZpScript;
class ZpScriptFetchStream;

// The script-language service, one per process. It turns one entry of a Script node's
// url field into a running language instance: inline "javascript:" or "vrmlscript:"
// source, a ".class" file for the host's Java language, or a downloaded source whose
// MIME type is one of the two JavaScript types. The outcome reaches the node through its
// setLanguage, setSource and loadFailed, always on the scene's transaction thread.
//
// The JavaScript module (hv10_javascript, entry createJavascript) is loaded by name at
// the first script that needs it, once per process, and stays until the manager goes.
class ZpLanguageManager {
public:
  static constexpr char const* kJavascriptType = "application/x-javascript";
  static constexpr char const* kVrmlscriptType = "application/x-vrmlscript";
  static constexpr char const* kModuleLibrary = "hv10_javascript";
  // The entry is "create" followed by this.
  static constexpr char const* kModuleName = "Javascript";

  ZpLanguageManager();
  ZpLanguageManager(ZpLanguageManager const&) = delete;
  ZpLanguageManager& operator=(ZpLanguageManager const&) = delete;
  // Deletes the JavaScript proc.
  virtual ~ZpLanguageManager();

  // The application's manager; null while no application runs.
  static ZpLanguageManager* get();
  static bool isJavascriptType(VbString const& mimeType);

  // A downloaded url entry has ended (transaction thread): the node's loadFailed when the
  // download failed or its type is not JavaScript, else startJavascript with the data; 1.
  virtual uint32_t sourceFetched(uint32_t failed, VbString const& url, VbString const& mimeType,
                                 ZpScriptFetchStream* stream);
  // Takes proc: for a JavaScript type it becomes the JavaScript proc; any other type is
  // ignored (proc deleted).
  virtual void registerLanguage(ZpNativeProc* proc, VbString const& mimeType);

  // Starts url entry urlIndex of urls for script (transaction thread); 0 when the index
  // is outside the list, else 1 (the outcome follows through the node's operations).
  uint32_t loadScript(MFString const& urls, ZpSceneManager* sceneManager, ZpScript* script, int32_t urlIndex,
                      int32_t baseURLIndex);
  // Makes a JavaScript instance and hands it to script with its source; 1 on success.
  uint32_t startJavascript(ZpSceneManager* sceneManager, ZpScript* script, VbString const& baseURL,
                           char const* source, int32_t length);

  bool hasJavascript() const;
  // How often the module's entry point was resolved (1 once it is loaded).
  int32_t getModuleLoadCount() const;

private:
  // The JavaScript proc, loaded on first use; null when the module cannot be had.
  ZpNativeProc* javascriptProc();
  void startDownload(VbString const& url, ZpSceneManager* sceneManager, ZpScript* script);

  // Held across the first load, so two scripts starting at once load the module once,
  // and while an instance is made, so the proc cannot change under it.
  mutable std::recursive_mutex mutex_;
  std::unique_ptr<ZpNativeProc> javascript_;
  int32_t moduleLoads_ = 0;
};
