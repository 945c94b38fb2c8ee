// AttributeSet.h: the attributes of one XML element, packed into two allocations.
//
// Names and values sit back to back in one text buffer, with their byte lengths alternating in
// an integer array (name 1, value 1, name 2, value 2, ...), so an element's attributes cost two
// blocks however many there are. Attributes keep their insertion order; names are compared
// byte for byte, case significant. A name is never empty; a value may be.
//
// One process-wide flag, set by the HTML builder around the parse of one tag, makes an add
// replace every earlier attribute of the same name.
#pragma once

#include <cstdint>
#include <optional>

#include "core/ExtIntArray.h"
#include "core/StringBuffer.h"

class AttributeSet {
public:
    static constexpr int kLengthsCapacity = 6;
    static constexpr int kLengthsGrowthStep = 15;
    static constexpr int kTextsCapacity = 50;
    // Values shorter than this are matched from a buffer on the stack.
    static constexpr int kMatchBufferSize = 500;

    AttributeSet();
    AttributeSet(const AttributeSet&) = delete;
    AttributeSet& operator=(const AttributeSet&) = delete;
    virtual ~AttributeSet();

    // Nothing for a null or empty name; a null value counts as "".
    void add(const char* name, const char* value);
    // The same with lengths given; the parser adds straight from its input text.
    void addBytes(const char* name, int nameLength, const char* value, int valueLength);
    void removeAll(const char* name);
    // Clears `out`; on the first attribute of that name appends its value and returns true.
    bool getValue(const char* name, StringBuffer& out) const;
    bool has(const char* name) const;
    // Whether the first attribute of that name whose value is a prefix of `value` holds it whole.
    bool equals(const char* name, const char* value) const;
    // Whether some attribute of that name matches the '*' wildcard `pattern` (case significant).
    bool matches(const char* name, const char* pattern) const;
    int count() const;
    // The name and value of attribute `index` (from 0), replacing the buffers' content; false
    // outside 0 .. count-1.
    bool getPair(int index, StringBuffer& name, StringBuffer& value) const;
    // Appends each attribute as a blank, the name, '=' and the escaped value in double quotes.
    void serialize(StringBuffer& out) const;

    static void setReplaceExisting(bool flag);
    static bool getReplaceExisting();

private:
    // Calls `visit`(name offset, name length, value offset, value length) for each attribute
    // named `name` until it returns true; true when one did.
    template <typename Visit>
    bool forEachNamed(const char* name, int64_t nameLength, Visit visit) const;
    const char* bytesAt(int offset) const;

    // Held in place and made on the first add, so a set costs its two blocks and itself.
    std::optional<ExtIntArray> m_lengths;
    std::optional<StringBuffer> m_texts;
};
