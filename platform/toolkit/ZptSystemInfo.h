#pragma once
// Description of the machine, for feedback reports.
class ZptPrintSink;

class ZptSystemInfo {
public:
    // Calls sink.print once per piece: operating system, release, machine, processor count,
    // memory, toolkit version. Each piece ends in "\n". Null sink: nothing happens.
    static void describe(ZptPrintSink* sink);
    static void describe(ZptPrintSink& sink) { describe(&sink); }
};
