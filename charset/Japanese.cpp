// Japanese.cpp: escape handling, the JIS X 0208 <-> Shift_JIS arithmetic and the katakana
// widening used by the ISO-2022-JP converters.
#include "charset/Japanese.h"

#include "charset/StagedAppender.h"
#include "core/DataBuffer.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kFirstKatakana = 0xA1;
constexpr unsigned char kLastKatakana = 0xDF;
constexpr unsigned char kVoicedMark = 0xDE;
constexpr unsigned char kSemiVoicedMark = 0xDF;

// Full-width Shift_JIS code of each half-width katakana 0xA1-0xDF: the compatibility form of
// U+FF61-U+FF9F encoded in code page 932, with the two marks taken as the spacing marks
// U+309B and U+309C (their compatibility forms are combining characters that 932 lacks).
constexpr unsigned char kWideKatakana[kLastKatakana - kFirstKatakana + 1][2] = {
    {0x81, 0x42}, {0x81, 0x75}, {0x81, 0x76}, {0x81, 0x41}, {0x81, 0x45}, {0x83, 0x92}, {0x83, 0x40}, {0x83, 0x42},  // A1-A8
    {0x83, 0x44}, {0x83, 0x46}, {0x83, 0x48}, {0x83, 0x83}, {0x83, 0x85}, {0x83, 0x87}, {0x83, 0x62}, {0x81, 0x5B},  // A9-B0
    {0x83, 0x41}, {0x83, 0x43}, {0x83, 0x45}, {0x83, 0x47}, {0x83, 0x49}, {0x83, 0x4A}, {0x83, 0x4C}, {0x83, 0x4E},  // B1-B8
    {0x83, 0x50}, {0x83, 0x52}, {0x83, 0x54}, {0x83, 0x56}, {0x83, 0x58}, {0x83, 0x5A}, {0x83, 0x5C}, {0x83, 0x5E},  // B9-C0
    {0x83, 0x60}, {0x83, 0x63}, {0x83, 0x65}, {0x83, 0x67}, {0x83, 0x69}, {0x83, 0x6A}, {0x83, 0x6B}, {0x83, 0x6C},  // C1-C8
    {0x83, 0x6D}, {0x83, 0x6E}, {0x83, 0x71}, {0x83, 0x74}, {0x83, 0x77}, {0x83, 0x7A}, {0x83, 0x7D}, {0x83, 0x7E},  // C9-D0
    {0x83, 0x80}, {0x83, 0x81}, {0x83, 0x82}, {0x83, 0x84}, {0x83, 0x86}, {0x83, 0x88}, {0x83, 0x89}, {0x83, 0x8A},  // D1-D8
    {0x83, 0x8B}, {0x83, 0x8C}, {0x83, 0x8D}, {0x83, 0x8F}, {0x83, 0x93}, {0x81, 0x4A}, {0x81, 0x4B},                // D9-DF
};

// What the bytes between escapes mean while decoding.
enum class JisSet { Ascii, Jis0208, Katakana, Jis0212 };

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

bool isShiftJisLead(unsigned char byte) { return inRange(byte, 0x81, 0x9F) || inRange(byte, 0xE0, 0xEF); }

// Leads of code page 932's user-defined and IBM extension characters, which JIS X 0208 lacks.
bool isExtensionLead(unsigned char byte) { return inRange(byte, 0xF0, 0xFC); }

bool isKatakana(unsigned char byte) { return inRange(byte, kFirstKatakana, kLastKatakana); }

// The kana that take a voiced mark: u, ka-to, ha-ho.
bool takesVoicedMark(unsigned char kana) {
    return kana == 0xB3 || inRange(kana, 0xB6, 0xC4) || inRange(kana, 0xCA, 0xCE);
}

bool takesSemiVoicedMark(unsigned char kana) { return inRange(kana, 0xCA, 0xCE); }

// Reads the escape sequence at bytes[at] and switches `set` when it designates a known set.
// Returns the bytes it spans, or 0 when the input ends inside it.
uint32_t readEscape(const unsigned char* bytes, uint32_t count, uint32_t at, JisSet& set) {
    const uint32_t left = count - at;
    if (left < 2) return 0;
    const unsigned char intermediate = bytes[at + 1];
    if (intermediate != '$' && intermediate != '(') return 2;
    if (left < 3) return 0;
    const unsigned char final = bytes[at + 2];
    if (intermediate == '(') {
        if (final == 'B' || final == 'J') set = JisSet::Ascii;
        if (final == 'I') set = JisSet::Katakana;
        return 3;
    }
    if (final == '@' || final == 'B') {
        set = JisSet::Jis0208;
        return 3;
    }
    if (final != '(') return 3;
    // ESC $ ( F: the long form of a two-byte designation.
    if (left < 4) return 0;
    const unsigned char longFinal = bytes[at + 3];
    if (longFinal == '@' || longFinal == 'B') set = JisSet::Jis0208;
    if (longFinal == 'D') set = JisSet::Jis0212;
    return 4;
}

void putJisAsShiftJis(StagedAppender& stage, unsigned char j1, unsigned char j2) {
    stage.put(static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 < 0x5F ? 0x70 : 0xB0)));
    if ((j1 & 1) == 0) {
        stage.put(static_cast<unsigned char>(j2 + 0x7E));
    } else {
        stage.put(static_cast<unsigned char>(j2 + (j2 < 0x60 ? 0x1F : 0x20)));
    }
}

// Lead in 0x81-0x9F or 0xE0-0xEF, trail in 0x40-0xFC, so both results stay in 0x21-0x7E.
void putShiftJisAsJis(StagedAppender& stage, unsigned char lead, unsigned char trail) {
    int j1 = 2 * (lead - (lead < 0xA0 ? 0x70 : 0xB0));
    if (trail < 0x9F) --j1;
    int j2 = trail - 0x1F;
    if (trail >= 0x9F) j2 = trail - 0x7E;
    else if (trail >= 0x80) j2 = trail - 0x20;
    stage.put(static_cast<unsigned char>(j1));
    stage.put(static_cast<unsigned char>(j2));
}

void putEscape(StagedAppender& stage, unsigned char intermediate, unsigned char final) {
    stage.put(kEsc);
    stage.put(intermediate);
    stage.put(final);
}

}  // namespace

Japanese::~Japanese() = default;

bool Japanese::iso2022ToShiftJis(const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    if (bytes == nullptr || count == 0) return true;
    StagedAppender stage(out);
    JisSet set = JisSet::Ascii;
    bool whole = true;
    uint32_t i = 0;
    while (i < count) {
        const unsigned char byte = bytes[i];
        if (byte == kEsc) {
            const uint32_t used = readEscape(bytes, count, i, set);
            if (used == 0) break;
            i += used;
            continue;
        }
        if (byte == '\r' || byte == '\n') {
            // Senders reset to ASCII before each line end; a line that forgot to must not
            // garble the next.
            set = JisSet::Ascii;
        }
        if (set == JisSet::Jis0208 || set == JisSet::Jis0212) {
            if (count - i < 2) {
                whole = false;  // half a character
                break;
            }
            if (set == JisSet::Jis0208) {
                putJisAsShiftJis(stage, byte, bytes[i + 1]);
            } else {
                whole = false;  // JIS X 0212 characters have no Shift_JIS form
            }
            i += 2;
            continue;
        }
        const bool kana = set == JisSet::Katakana && inRange(byte, 0x21, 0x5F);
        stage.put(kana ? static_cast<unsigned char>(byte + 0x80) : byte);
        ++i;
    }
    return stage.flush() && whole;
}

bool Japanese::shiftJisToIso2022(const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    if (bytes == nullptr || count == 0) return true;
    StagedAppender stage(out);
    bool inJis0208 = false;
    bool whole = true;
    auto enterJis0208 = [&] {
        if (!inJis0208) putEscape(stage, '$', 'B');
        inJis0208 = true;
    };
    uint32_t i = 0;
    while (i < count) {
        const unsigned char byte = bytes[i];
        if (isShiftJisLead(byte) || isExtensionLead(byte)) {
            if (count - i < 2) {
                whole = false;
                break;
            }
            const unsigned char trail = bytes[i + 1];
            // A lead without a valid trail has no JIS form; the byte after it is handled on its own.
            if (!inRange(trail, 0x40, 0xFC)) {
                whole = false;
                ++i;
                continue;
            }
            // An extension character is dropped whole, so that its trail does not turn into ASCII.
            if (isShiftJisLead(byte)) {
                enterJis0208();
                putShiftJisAsJis(stage, byte, trail);
            } else {
                whole = false;
            }
            i += 2;
        } else if (isKatakana(byte)) {
            // ISO-2022-JP has no half-width katakana, so they travel as their full-width forms.
            unsigned char lead = byte;
            unsigned char trail = 0;
            const int marks = widenKatakana(bytes + i + 1, count - i - 1, &lead, &trail);
            enterJis0208();
            putShiftJisAsJis(stage, lead, trail);
            i += 1 + marks;
        } else if (byte >= 0x80) {
            // The form is seven-bit; a byte with no JIS form is dropped rather than sent raw.
            whole = false;
            ++i;
        } else {
            if (inJis0208) putEscape(stage, '(', 'B');
            inJis0208 = false;
            stage.put(byte);
            ++i;
        }
    }
    if (inJis0208) putEscape(stage, '(', 'B');
    return stage.flush() && whole;
}

int Japanese::widenKatakana(const unsigned char* following, uint32_t followingCount, unsigned char* firstByte,
                            unsigned char* secondByte) {
    if (firstByte == nullptr || secondByte == nullptr) return 0;
    const unsigned char kana = *firstByte;
    if (!isKatakana(kana)) {
        *secondByte = 0;
        return 0;
    }
    const unsigned char mark = (following != nullptr && followingCount > 0) ? following[0] : 0;
    const bool voiced = mark == kVoicedMark && takesVoicedMark(kana);
    const bool semiVoiced = mark == kSemiVoicedMark && takesSemiVoicedMark(kana);
    unsigned char lead = kWideKatakana[kana - kFirstKatakana][0];
    unsigned char trail = kWideKatakana[kana - kFirstKatakana][1];
    // In the full-width block the voiced kana directly follows its plain one, and the
    // semi-voiced one follows that; only vu sits apart.
    if (voiced && lead == 0x83 && trail == 0x45) {
        trail = 0x94;
    } else if (voiced && (inRange(trail, 0x4A, 0x67) || inRange(trail, 0x6E, 0x7A))) {
        trail += 1;
    } else if (semiVoiced && inRange(trail, 0x6E, 0x7A)) {
        trail += 2;
    }
    *firstByte = lead;
    *secondByte = trail;
    return (voiced || semiVoiced) ? 1 : 0;
}
