// Utf7Codec.cpp: UTF-7 (RFC 2152) to and from UTF-16LE, the two UTF-7 functions declared in
// UnicodeCodecs.h.
//
// The encoder writes only the strict direct characters as themselves and shifts the optional
// ones (! # $ ...), since mail gateways have mangled those; every shifted run is closed with
// '-'. The decoder takes any RFC 2152 text and reports what broke the rules without stopping.
#include <array>

#include "charset/StagedAppender.h"
#include "charset/UnicodeCodecs.h"
#include "core/DataBuffer.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kDirectChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
constexpr char kWhiteSpace[] = " \t\r\n";

struct Utf7Tables {
    std::array<int16_t, 128> alphabetIndex;  // -1 outside the base64 alphabet
    std::array<bool, 128> mustShift;
};

Utf7Tables buildTables() {
    Utf7Tables tables;
    tables.alphabetIndex.fill(-1);
    for (int16_t i = 0; kAlphabet[i] != 0; ++i) tables.alphabetIndex[static_cast<unsigned char>(kAlphabet[i])] = i;
    tables.mustShift.fill(true);
    for (const char* c = kDirectChars; *c; ++c) tables.mustShift[static_cast<unsigned char>(*c)] = false;
    for (const char* c = kWhiteSpace; *c; ++c) tables.mustShift[static_cast<unsigned char>(*c)] = false;
    return tables;
}

// Built by the first caller of either direction; the language makes every other thread wait
// until the tables are complete, and afterwards they are only read.
const Utf7Tables& utf7Tables() {
    static const Utf7Tables tables = buildTables();
    return tables;
}

// Bits waiting to be written as base64 (encoder) or as UTF-16 units (decoder), oldest first.
// At most 16 + 6 bits are ever held, so 32 bits suffice.
struct BitQueue {
    uint32_t bits = 0;
    uint32_t count = 0;

    void push(uint32_t value, uint32_t width) {
        bits = (bits << width) | value;
        count += width;
    }
    uint32_t pop(uint32_t width) {
        count -= width;
        const uint32_t value = (bits >> count) & ((1u << width) - 1);
        bits &= (1u << count) - 1;
        return value;
    }
};

uint16_t unitAt(const unsigned char* bytes, uint32_t index) {
    return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

void putUnit(StagedAppender& out, uint32_t unit) {
    out.put(static_cast<unsigned char>(unit));
    out.put(static_cast<unsigned char>(unit >> 8));
}

// Writes the whole base64 characters held in the queue.
void drainBase64(StagedAppender& out, BitQueue& queue) {
    while (queue.count >= 6) out.put(static_cast<unsigned char>(kAlphabet[queue.pop(6)]));
}

}  // namespace

bool utf16ToUtf7(const DataBuffer& in, DataBuffer& out) {
    const unsigned char* bytes = in.getData();
    if (bytes == nullptr || in.getSize() < 2) return true;
    const uint32_t units = in.getSize() / 2;
    const Utf7Tables& tables = utf7Tables();
    StagedAppender staged(out);
    BitQueue queue;
    bool shifted = false;
    // A byte-order mark is dropped: UTF-7 text carries none.
    for (uint32_t i = unitAt(bytes, 0) == 0xFEFF ? 1 : 0;; ++i) {
        const bool done = i >= units;
        const uint16_t unit = done ? 0 : unitAt(bytes, i);
        const bool needShift = !done && (unit > 0x7F || tables.mustShift[unit]);
        if (needShift && !shifted) {
            staged.put('+');
            if (unit == '+') {
                staged.put('-');  // "+-" is the short form of a lone plus sign
                continue;
            }
            shifted = true;
        }
        if (shifted) {
            if (needShift) {
                queue.push(unit, 16);
            } else {
                queue.push(0, (6 - queue.count % 6) % 6);  // zero bits up to a whole character
            }
            drainBase64(staged, queue);
            if (!needShift) {
                // Always closed, so a following '-' or base64 letter cannot be taken for data.
                staged.put('-');
                shifted = false;
            }
        }
        if (done) break;
        if (!needShift) staged.put(static_cast<unsigned char>(unit));
    }
    return staged.flush();
}

namespace {

// One pass of the UTF-7 decoder over a whole input.
class Utf7Decoder {
public:
    Utf7Decoder(const DataBuffer& in, DataBuffer& out)
        : m_bytes(in.getData()), m_size(in.getSize()), m_tables(utf7Tables()), m_out(out) {}

    bool run() {
        for (;;) {
            bool done = !next();
            if (m_shifted) done = shiftedStep(done);
            if (done) break;
            if (!m_shifted) directStep();
        }
        return m_out.flush() && m_result;
    }

private:
    // Loads the next input byte into m_c; false at the end of the input.
    bool next() {
        if (m_at >= m_size) return false;
        m_c = m_bytes[m_at++];
        return true;
    }

    // Handles m_c (or the end) inside a run; returns whether the input has ended.
    bool shiftedStep(bool done) {
        bool ended = false;
        if (!done && m_c < 0x80 && m_tables.alphabetIndex[m_c] >= 0) {
            m_queue.push(static_cast<uint32_t>(m_tables.alphabetIndex[m_c]), 6);
            m_first = false;
        } else {
            ended = true;
            m_shifted = false;
            if (!done && m_c == '-') {
                done = !next();  // the '-' only closes the run
                if (m_first) {
                    putUnit(m_out, '+');  // "+-"
                } else if (!m_wroteOne) {
                    m_result = false;
                }
            } else if (!m_wroteOne) {
                m_result = false;
            }
        }
        while (m_queue.count >= 16) {
            putUnit(m_out, m_queue.pop(16));
            m_wroteOne = true;
        }
        // Bits that fill no unit are padding and must be zero.
        if (ended && m_queue.pop(m_queue.count) != 0) m_result = false;
        return done;
    }

    void directStep() {
        if (m_c == '+') {
            m_shifted = true;
            m_first = true;
            m_wroteOne = false;
            return;
        }
        putUnit(m_out, m_c);
        if (m_c >= 0x80) m_result = false;
    }

    const unsigned char* m_bytes;
    uint32_t m_size;
    const Utf7Tables& m_tables;
    StagedAppender m_out;
    BitQueue m_queue;
    uint32_t m_at = 0;
    unsigned char m_c = 0;
    bool m_shifted = false;
    bool m_first = false;
    bool m_wroteOne = false;
    bool m_result = true;
};

}  // namespace

bool utf7ToUtf16(const DataBuffer& in, DataBuffer& out) {
    if (in.getData() == nullptr || in.getSize() == 0) return true;
    return Utf7Decoder(in, out).run();
}
