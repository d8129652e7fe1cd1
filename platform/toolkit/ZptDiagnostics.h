#pragma once
// Where the toolkit reports misuse and failures. The toolkit sits below the log library,
// so it has its own small hook; the default writes one line to stderr.

using ZptErrorHandler = void (*)(const char* message);

// Installs a handler (null restores the default). Returns the previous one.
ZptErrorHandler ZptSetErrorHandler(ZptErrorHandler handler);

// Formats a message and hands it to the current handler. Always prefixed by "hvt13: ".
void ZptReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
