// CorruptObject.h: what a buffer does when its integrity byte is wrong.
//
// StringBuffer and DataBuffer carry a magic byte that every guarded operation checks. A wrong
// byte means the object was destroyed or overwritten; going on would corrupt memory further, so
// the process stops at once after one line on stderr.
#pragma once

[[noreturn]] void abortOnCorruptObject(const char* className);

// Fills `count` bytes with `value` through volatile stores, so that the marks a destructor leaves
// on a dying object are really written.
void poisonBytes(void* target, unsigned long count, unsigned char value);
