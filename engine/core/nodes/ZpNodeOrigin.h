#pragma once

#include <cstdint>
#include <string>

class VbString;
class ZpNode;

// Where nodes came from, for messages about them: the files their text was read from
// (a node keeps a small index into this process-wide list) and the DEF names of nodes
// that have one. Any thread.
class ZpNodeOrigin {
public:
  // The index of file for ZpNode::setOrigin; the same file gives the same index. 0 for
  // an empty name, and once the list is full (the node still has its line).
  static uint8_t fileIndex(VbString const& file);
  // The file of an index; "" for 0 or an index never given.
  static std::string fileName(uint8_t index);

  // Keeps node's DEF name until forgetName (the node's destructor).
  static void keepName(ZpNode const* node, VbString const& name);
  static void forgetName(ZpNode const* node);

  // "Box 'B' at line 12 of 'file:///w.wrl'": the type, the DEF name, the line and the
  // file, each part when known.
  static std::string describe(ZpNode const* node);
  // describe for a node read from some text; "" for one the player made itself (what
  // ZpLogOwner and the multi-URL downloads take as their owner).
  static std::string ownerText(ZpNode const* node);
  // ownerText with type in place of the node's type name (a Script whose interface copy
  // is not named after its type yet).
  static std::string ownerText(ZpNode const* node, std::string const& type);

private:
  static std::string describeAs(ZpNode const* node, std::string const& type);
};
