/*
 * Writes the group's children to a file whenever a fileName event arrives; other events go to
 * ZpGroup. The text goes to a temporary file that is renamed over the target once it has been
 * flushed and closed without error.
 */
#include "ZpWriteGroup.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerWriteGroup{"createZpWriteGroup", &ZpWriteGroup::create};

}  // namespace

ZpWriteGroup::ZpWriteGroup(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  if (ZpLog::theLog.load() != nullptr) ZpLog::postTrace("Initing WriteGroup");
}

uint32_t ZpWriteGroup::eventInChanged(short index) {
  if (index != static_cast<short>(getID<"fileName">())) return ZpGroup::eventInChanged(index);
  writeFile();
  return 1;
}

void ZpWriteGroup::writeFile() {
  std::string const path(
      static_cast<char const*>(get<"fileName">().getValue(getNodeData(), static_cast<short>(getID<"fileName">()))));
  // A file of its own beside the target: the rename replaces the target in one step.
  std::string temporary = path + ".XXXXXX";
  // An empty name takes the same path as a file that can't be opened. mkstemp fills in the six X
  // characters in place, so temporary holds the real name afterwards.
  int const descriptor = path.empty() ? -1 : ::mkstemp(temporary.data());
  std::FILE* file = descriptor >= 0 ? ::fdopen(descriptor, "w") : nullptr;
  if (file == nullptr) {
    // When fdopen fails no stream owns the descriptor, so both it and the file are cleaned up
    // here.
    if (descriptor >= 0) {
      ::close(descriptor);
      ::unlink(temporary.c_str());
    }
    ZpLog::postError(kCantOpen, "WriteGroup:Can't open %s for write", path.c_str());
    return;
  }
  ::fchmod(descriptor, 0644);
  std::fputs("#VRML V2.0 utf8\n\n", file);
  int32_t count = 0;
  ZpNode* const* children = childrenValues(count);
  for (int32_t i = 0; i < count; ++i) {
    if (children[i] == nullptr) continue;
    children[i]->write(file, 0, 4);
    std::fputs("\n", file);
  }
  std::fputs("\n\n", file);
  // Flushing first brings out errors of text still in the buffer, such as a full disk.
  bool const written = std::fflush(file) == 0 && std::ferror(file) == 0;
  // Closed whether or not the writing worked, and before the rename.
  bool const closed = closeFile(file) == 0;
  // The rename is tried only after a good write and close; if any of the three fails, the
  // temporary file goes.
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    ZpLog::postError(kCantOpen, "WriteGroup:Can't open %s for write", path.c_str());
  }
}
