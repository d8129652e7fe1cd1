#pragma once

// A class's identity record: its name and its parent's record (null at the root).
// Plug-in file classes chain theirs up to pxlFile's.
struct pxlClassList {
  const char* name;
  const pxlClassList* parent;
};
