#pragma once

#include <cstdio>

#include "ZpGroup.h"

// The scene-writer node: a group that writes its current children as a VRML97 file each
// time it is given a file name. The file is written whole beside its target and then put
// in its place, so a failed write never leaves a cut-off file or spoils an earlier one.
class ZpWriteGroup : public ZpNodeClass<ZpWriteGroup, ZpGroup> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x25};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"fileName", ZpField::SFString, ZpField::EventIn, "\"\""},
      {"defName", ZpField::MFString, ZpField::ExposedField},
      {"defNode", ZpField::MFNode, ZpField::ExposedField},
  };
  static constexpr uint32_t kCantOpen = 0xc0000650u;

  ZpWriteGroup(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  // Closes a written file; non-zero on failure. Tests put a failing one in place.
  static inline int (*closeFile)(std::FILE* file) = [](std::FILE* file) { return std::fclose(file); };

  uint32_t eventInChanged(short index) override;

private:
  void writeFile();
};
