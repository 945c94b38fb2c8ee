// TempFiles.h: unique temporary file names and the temporary directory.
//
// A temporary name is a base name with "_" and four random letters or digits before its
// extension, checked not to name an existing file. The name is only reserved by that check;
// the file is not created. The temporary directory is the process's private one
// (platform/PrivateTempDir.h), so other users cannot see or take the names.
#pragma once

class StringBuffer;
class XString;

// The private temporary directory with a trailing '/'; false when it cannot be made.
bool getTempDirectory(XString& out);
// A unique name for `utf8Base` in the temporary directory, appended to `out` as UTF-8.
bool makeTempFilename(const char* utf8Base, StringBuffer& out);
bool makeTempFilenameInDir(const char* utf8Base, const char* utf8Directory, StringBuffer& out);
// An empty base counts as "x", a base without '.' gets ".tmp".
bool makeUniqueFilename(XString& base, XString& directory, XString& result);
// Appends four characters from A-Z and 0-9.
void appendRandomChars(StringBuffer& out);
