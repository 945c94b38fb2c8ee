// ProgramIdentity.h: the name and version the program gives itself.
//
// Qt hands them to whatever asks the application who it is (the platform, settings, a version
// line). The window's caption and the message boxes' title are set on their own and do not change
// with these.
#pragma once

class ProgramIdentity {
public:
    static constexpr const char* kName = "Markwright";
    static constexpr const char* kVersion = "1.00";

    // Sets the application's name and version; called once the application object exists.
    static void apply();
};
