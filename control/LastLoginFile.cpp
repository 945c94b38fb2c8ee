// LastLoginFile.cpp: writing and reading the last login, with the password protected.
#include "control/LastLoginFile.h"

#include <openssl/crypto.h>

#include "charset/ContentCoding.h"
#include "control/DataDirectory.h"
#include "control/DataProtection.h"
#include "core/ClsStringArray.h"
#include "core/DataBuffer.h"
#include "core/LogBase.h"
#include "core/StringBuffer.h"

namespace {

// Wipes a buffer that held a password before its memory goes back.
void wipe(DataBuffer& buffer) {
    if (buffer.getData() != nullptr) OPENSSL_cleanse(buffer.getData(), buffer.getSize());
    buffer.clear();
}

void wipe(StringBuffer& text) {
    if (text.getSize() > 0) OPENSSL_cleanse(text.charPtrAt(0), static_cast<size_t>(text.getSize()));
    text.clear();
}

// The base64 text of the protected password; empty when it could not be protected.
void protectedLine(const StringBuffer& password, StringBuffer& out, LogBase& log) {
    DataBuffer plain;
    plain.appendStringBuffer(password);
    DataBuffer blob;
    if (DataProtection::protectBytes(plain, blob, log)) {
        ContentCoding coding;
        coding.encodeBase64(blob.getData(), blob.getSize(), out);
    } else {
        log.logError("The password could not be protected, so it is not kept");
    }
    wipe(plain);
}

// The password a second line stands for: the unprotected bytes, or the line itself.
void passwordFromLine(const StringBuffer& line, StringBuffer& out, LogBase& log) {
    DataBuffer blob;
    DataBuffer plain;
    ContentCoding coding;
    if (line.getSize() > 0 && coding.decodeBase64(line.getString(), line.getSize(), blob) &&
        DataProtection::unprotectBytes(blob, plain, log)) {
        out.clear();
        out.appendBytes(plain.getData(), static_cast<int>(plain.getSize()));
        wipe(plain);
        return;
    }
    out.setBuffer(line);
}

}  // namespace

bool LastLoginFile::write(const std::string& path, const StringBuffer& account, const StringBuffer& password,
                          LogBase& log) {
    StringBuffer content(account);
    content.append("\r\n");
    protectedLine(password, content, log);
    content.append("\r\n");
    return !path.empty() && DataDirectory::writePrivateFile(path, content.getString(), content.getSize(), &log);
}

bool LastLoginFile::read(const std::string& path, StringBuffer& account, StringBuffer& password, LogBase& log) {
    ClsStringArray lines;
    if (path.empty() || !lines.loadFromFile(path.c_str())) return false;
    lines.getStringCopy(0, account);
    StringBuffer line;
    lines.getStringCopy(1, line);
    password.clear();
    passwordFromLine(line, password, log);
    wipe(line);
    return true;
}
