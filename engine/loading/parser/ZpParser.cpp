/*
 * Gives the parser base a parse that consumes nothing and answers -1.
 */
#include "ZpParser.h"

ZpParser::~ZpParser() = default;

int32_t ZpParser::parse(char const*, long, long) { return -1; }
