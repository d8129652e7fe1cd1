// Reads one VRML97 file with Coin and exits: the yardstick that compare.sh times against
// `halvorn --time 0`. Exit 0 when a scene graph came back, 1 otherwise.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: worldload_yardstick WORLD\n");
    return 2;
  }
  SoDB::init();
  SoInput in;
  if (!in.openFile(argv[1])) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  SoVRMLGroup* root = SoDB::readAllVRML(&in);
  if (!root) {
    std::fprintf(stderr, "could not read %s\n", argv[1]);
    return 1;
  }
  // Released like the player releases its world, so both pay for teardown.
  root->ref();
  root->unref();
  return 0;
}
