// UrlForm.h: the application/x-www-form-urlencoded coding of one value.
//
// The request builders encode form parameters with it, and the crypt component of compression/
// uses the same pair for its text form, which is why it sits in core_base rather than in http/.
// The encoder is stricter than the form rules require: only ASCII letters and digits pass as
// they are, so the output is safe in a query, a body and a file name alike.
#pragma once

class DataBuffer;
class StringBuffer;

// Appends the bytes of `data` to `out`: letters and digits copied, a space as "+", every other
// byte as "%" and two upper-case hex digits. Nothing is appended for an empty buffer.
void urlEncodeForm(const DataBuffer& data, StringBuffer& out);

// Appends the decoded bytes of `text` to `out`: "+" is a space and "%" with the two chars after
// it one byte; a "%" with fewer than two chars after it ends the decoding.
void urlDecodeForm(const StringBuffer& text, DataBuffer& out);
