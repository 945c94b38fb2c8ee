// StringConsumer.h: the interface of receivers of strings.
//
// Producers such as link extraction hand each string they find to a consumer without knowing
// what it keeps; the string list is the usual one. The base body ignores the string.
#pragma once

class StringConsumer {
public:
    virtual ~StringConsumer();

    // `text` is borrowed for the call. False when the consumer could not take it.
    virtual bool consumeString(const char* text);
};
