// StringPair.h: a name and a value held as two optional StringBuffers.
//
// Cookies keep their name/value pairs in these. An absent part reads as the empty text and is
// created only when a caller asks for its buffer to write into it.
#pragma once
#include <memory>

#include "core/TolvaneObject.h"

class StringBuffer;

class StringPair : public TolvaneObject {
public:
    static constexpr int kNameGrowthStep = 50;
    static constexpr int kValueGrowthStep = 100;

    // A null or empty text leaves that part absent.
    StringPair(const char* name, const char* value);
    StringPair(const StringPair&) = delete;
    StringPair& operator=(const StringPair&) = delete;
    ~StringPair() override;

    const char* getName() const;   // "" when absent
    const char* getValue() const;  // "" when absent
    // The buffer, created empty when absent (the name with step and capacity 50, the value with
    // 100). Null only when no buffer could be had.
    StringBuffer* getNameBuffer();
    StringBuffer* getValueBuffer();

private:
    std::unique_ptr<StringBuffer> m_name;
    std::unique_ptr<StringBuffer> m_value;
};
