// CorruptObject.cpp: one line to stderr, then abort().
#include "core/CorruptObject.h"

#include <cstdio>
#include <cstdlib>

// A null class name prints "library". stderr is flushed because abort() does not flush stdio
// streams.
void abortOnCorruptObject(const char* className) {
    std::fprintf(stderr, "quillmark: corrupt or destroyed %s object, stopping\n",
                 className ? className : "library");
    std::fflush(stderr);
    std::abort();
}

void poisonBytes(void* target, unsigned long count, unsigned char value) {
    auto* bytes = static_cast<volatile unsigned char*>(target);
    for (unsigned long i = 0; i < count; ++i) bytes[i] = value;
}
