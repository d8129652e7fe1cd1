#pragma once

#include <string>
#include <vector>

#include "scriptlang/ScriptRecorder.h"

class ZpFetchVrml;
class ZpNode;
class ZpSceneManager;
class ZpScript;

namespace scripttest {

// The recorder of the test JavaScript module in moduleDir; null while it is not loaded.
ScriptRecorder* recorder(std::string const& moduleDir);
// The calls of one instance, without its "<instance>:" prefix.
std::vector<std::string> callsOf(ScriptRecorder const* recorder, int instance);

// The first top-level node of a VRML text (the header is added), parsed for the scene
// manager with the application's dictionaries: a placeholder, with one reference for the
// caller. Null when the text does not parse.
ZpNode* parseNode(ZpSceneManager* sceneManager, std::string const& vrml);
// Every top-level node of a VRML text, parsed the same way, each with one reference for
// the caller; the ROUTEs of the text join them. Empty when the text does not parse.
std::vector<ZpNode*> parseNodes(ZpSceneManager* sceneManager, std::string const& vrml);
// Builds a parsed placeholder as a load would, with load (may be null): the interface's
// built-in URN is resolved first when nothing has resolved it yet. Answers the built
// node with one reference for the caller and drops the caller's reference on the
// placeholder; null (and the placeholder dropped) when no node was built.
ZpNode* buildNode(ZpNode* placeholder, ZpSceneManager* sceneManager, ZpFetchVrml* load = nullptr);
// parseNode then buildNode, as a ZpScript; null when that is not what was built.
ZpScript* makeScript(ZpSceneManager* sceneManager, std::string const& vrml, ZpFetchVrml* load = nullptr);

}  // namespace scripttest
