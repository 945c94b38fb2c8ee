// RkObject.h: the base of the facade classes through which the component handles its strings
// and its crypt component. It carries nothing but the virtual destructor.
#pragma once

class RkObject {
public:
    virtual ~RkObject() = default;
};
