#pragma once

#include <cstdint>

#include "VbName.h"
#include "VbString.h"
#include "ZpExternProtoClient.h"

class ZpLanguageManager;

// Receives the entry point of a script language module when its built-in URN resolves,
// and registers it with the language manager under the MIME type asked for.
class ZpLanguageClient : public ZpExternProtoClient {
public:
  ZpLanguageClient(ZpLanguageManager* manager, VbString const& mimeType);
  ~ZpLanguageClient() override;

  // registerLanguage(proc, the MIME type); the manager takes the proc.
  void setNativeProc(ZpNativeProc* proc) override;
  // "Javascript" for the two JavaScript types, else "Unknown".
  VbName const& getName() const override { return name_; }
  VbString const& getMimeType() const { return mimeType_; }

protected:
  // Nothing is ever fetched for a language.
  uint32_t run() override { return 1; }

private:
  ZpLanguageManager* manager_;
  VbString mimeType_;
  VbName name_;
};
