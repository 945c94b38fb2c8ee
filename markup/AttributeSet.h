// AttributeSet.h: the attributes of one XML element, packed into two allocations.
//
// Names and values sit back to back in one text buffer, with their byte lengths alternating in
// an integer array (name 1, value 1, name 2, value 2, ...), so an element's attributes cost two
// blocks however many there are. Attributes keep their insertion order; names are compared
// byte for byte, case significant. A name is never empty; a value may be.
//
// One process-wide flag, set by the HTML builder around the parse of one tag, makes an add
// replace every earlier attribute of the same name. A hostile tag can carry hundreds of thousands
// of attributes, so a large set finds the earlier ones through an index of its names and only
// marks them replaced; the marked pairs leave the packed texts in one sweep once they are as many
// as the live ones. Every read passes over marked pairs, so they are never seen.
#pragma once

#include <cstdint>
#include <memory>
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
    // The same for every attribute whose name matches `name` with ASCII case ignored.
    void removeAllIgnoringCase(const char* name);
    // How many attributes are named `name`, ASCII case ignored.
    int countIgnoringCase(const char* name) const;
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

    // Sets smaller than this look for the attributes an add replaces by walking them.
    static constexpr int kIndexedFrom = 16;

private:
    struct NameIndex;

    // Calls `visit`(pair index, name offset, name length, value length) for each live attribute
    // until it returns true; true when one did.
    template <typename Visit>
    bool forEachLive(Visit visit) const;
    // The same for the live attributes named `name`, with the value's offset in place of the
    // pair index.
    template <typename Visit>
    bool forEachNamed(const char* name, int64_t nameLength, Visit visit) const;
    const char* bytesAt(int offset) const;
    // Removes every live attribute whose name `matches`(name) holds for.
    template <typename Match>
    void removeWhere(Match matches);
    int pairCount() const;
    bool reserveTexts(int needed);
    bool reserveLengths();
    // Takes out every live attribute named like the one being added under the replace flag.
    void replaceNamed(const char* name, int nameLength);
    void buildIndex();
    // Drops the marked pairs from the packed texts and the lengths.
    void compact();

    // Held in place and made on the first add, so a set costs its two blocks and itself.
    std::optional<ExtIntArray> m_lengths;
    std::optional<StringBuffer> m_texts;
    // Made only when a large set is added to under the replace flag.
    std::unique_ptr<NameIndex> m_index;
    // Pairs marked replaced (their name length stored negated) and still in the packed texts.
    int m_replacedPairs = 0;
};
