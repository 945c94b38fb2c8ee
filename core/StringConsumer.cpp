// StringConsumer.cpp: the ignoring body of the string receiver interface (see StringConsumer.h).
#include "core/StringConsumer.h"

StringConsumer::~StringConsumer() = default;

bool StringConsumer::consumeString(const char*) { return true; }
