// Output.cpp: the base output, which writes nothing; the kinds override every operation.
#include "compression/Output.h"

Output::~Output() = default;

bool Output::seekToEnd() { return true; }

bool Output::seek(uint32_t pos) { return true; }

uint32_t Output::tell() { return 0; }

uint32_t Output::write(const void* data, uint32_t size, uint32_t count) { return 0; }
