// ClsBase.cpp: anchors ClsBase's virtual table in this library (see ClsBase.h).
#include "core/ClsBase.h"

ClsBase::~ClsBase() = default;
