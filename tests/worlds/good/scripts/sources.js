// A source from a file: its lines are its own.
function initialize() {
  vector = new SFVec3f(1, 2, 3).add(new SFVec3f(1, 1, 1));
}
