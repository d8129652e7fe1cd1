#pragma once
// Toolkit version: 1.16.

// Non-zero when the toolkit is at least major.minor.
int ZptCheckVersion(int major, int minor);

// The toolkit's version, for messages.
void ZptGetVersion(int& major, int& minor);

// Tests only: makes the toolkit report another version (e.g. 1.15 to exercise the
// "version too old" paths of callers). ZptResetVersionForTesting restores 1.16.
void ZptSetVersionForTesting(int major, int minor);
void ZptResetVersionForTesting();
