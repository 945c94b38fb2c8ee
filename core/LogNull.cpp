// LogNull.cpp: anchors LogNull's virtual table in this library (see LogNull.h).
#include "core/LogNull.h"

LogNull::~LogNull() = default;
