// HResultText.cpp: the table of reasons.
#include "platform/com/HResultText.h"

namespace platform {

namespace {

// One entry of the table: a result code and the short reason given for it.
struct Reason {
    HRESULT code;
    const char* text;
};

// Searched front to back, so if two entries shared a code the earlier text would win; adding a
// line is all it takes for hresultText to report another code.
constexpr Reason kReasons[] = {
    {S_OK, "success"},
    {S_FALSE, "success (false)"},
    {E_NOTIMPL, "not implemented"},
    {E_NOINTERFACE, "no such interface"},
    {E_POINTER, "invalid pointer"},
    {E_ABORT, "operation aborted"},
    {E_FAIL, "unspecified failure"},
    {E_UNEXPECTED, "unexpected failure"},
    {E_ACCESSDENIED, "access denied"},
    {E_OUTOFMEMORY, "out of memory"},
    {E_INVALIDARG, "invalid argument"},
    {DISP_E_UNKNOWNINTERFACE, "unknown interface"},
    {DISP_E_MEMBERNOTFOUND, "member not found"},
    {DISP_E_PARAMNOTFOUND, "parameter not found"},
    {DISP_E_TYPEMISMATCH, "type mismatch"},
    {DISP_E_UNKNOWNNAME, "unknown name"},
    {DISP_E_NONAMEDARGS, "no named arguments"},
    {DISP_E_BADVARTYPE, "bad variable type"},
    {DISP_E_EXCEPTION, "exception occurred"},
    {DISP_E_OVERFLOW, "out of present range"},
    {DISP_E_BADPARAMCOUNT, "invalid number of parameters"},
    {DISP_E_PARAMNOTOPTIONAL, "parameter not optional"},
    {STG_E_INVALIDFUNCTION, "invalid stream function"},
    {STG_E_INVALIDPOINTER, "invalid stream pointer"},
    {STG_E_MEDIUMFULL, "stream is full"},
    {CLASS_E_NOAGGREGATION, "class does not support aggregation"},
    {CLASS_E_CLASSNOTAVAILABLE, "class not available from this module"},
    {REGDB_E_READREGDB, "could not read the registry"},
    {REGDB_E_WRITEREGDB, "could not write the registry"},
    {REGDB_E_KEYMISSING, "registry key missing"},
    {REGDB_E_CLASSNOTREG, "class not registered"},
    {SELFREG_E_TYPELIB, "could not register the type library"},
    {SELFREG_E_CLASS, "could not register the class"},
    {CO_E_CLASSSTRING, "invalid class string"},
    {CO_E_DLLNOTFOUND, "server module not found"},
    {CO_E_ERRORINDLL, "error in the server module"},
};

}  // namespace

const char* hresultText(HRESULT hr) {
    // A linear scan: the first entry whose code equals hr supplies the text, which is a string
    // literal and so stays valid for the life of the program.
    for (const Reason& reason : kReasons) {
        if (reason.code == hr) return reason.text;
    }
    // Null rather than a generic text, so a caller can tell an unlisted code from a listed one and
    // show the number instead.
    return nullptr;
}

}  // namespace platform
