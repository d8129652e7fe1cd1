/*
 * Both calls append through ZmiMachine::record, so several streams share one list in call order.
 */
#include "ZmiNullSink.h"

#include "ZmiMachine.h"

void ZmiNullSink::message(double time, uint32_t message) {
    ZmiMachine::record({time, ZmiRecord::Message, message});
}

void ZmiNullSink::tempo(double time, uint32_t microsPerQuarter) {
    ZmiMachine::record({time, ZmiRecord::Tempo, microsPerQuarter});
}
