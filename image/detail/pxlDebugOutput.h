#pragma once

// The library's stand-in for the debugger output: standard error, one write per
// call so that lines from two threads do not interleave mid-line.
void pxlDebugOutput(const char* text);
