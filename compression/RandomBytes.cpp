// RandomBytes.cpp: getrandom with a replaceable source.
#include "compression/RandomBytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace {

RandomBytes::Source g_source = nullptr;

void kernelBytes(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without the kernel's generator no header may be made from guessable bytes.
            std::abort();
        }
        done += static_cast<size_t>(got);
    }
}

}  // namespace

void RandomBytes::fill(uint8_t* out, size_t n) {
    if (out == nullptr || n == 0) return;
    if (g_source != nullptr) {
        g_source(out, n);
        return;
    }
    kernelBytes(out, n);
}

void RandomBytes::setSource(Source source) { g_source = source; }
