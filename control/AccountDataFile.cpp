// AccountDataFile.cpp: reading, matching and extending the list of promoted account names.
#include "control/AccountDataFile.h"

#include "compression/RkCrypt2.h"
#include "control/DataDirectory.h"
#include "core/RkString.h"

// An empty path loads no lines, and add then never saves.
AccountDataFile::AccountDataFile(const std::string& path) : m_path(path) {
    if (!m_path.empty()) m_lines.loadFromFile(m_path.c_str());
}

// The loop does not stop at the first match, so every line is decoded, with the algorithm set to
// "none".
bool AccountDataFile::holds(const char* ansiName) {
    RkCrypt2 crypt;
    crypt.setAlgorithm("none");
    bool found = false;
    for (int i = 0; i < m_lines.getCount(); ++i) {
        RkString decoded;
        crypt.decompressString(m_lines.getString(i), decoded);
        if (decoded.equalsIgnoreCase(ansiName)) found = true;
    }
    return found;
}

// The line is added to the loaded list before saving, so it stays there even when the save fails.
// An empty path returns false.
bool AccountDataFile::add(const char* ansiName) {
    RkCrypt2 crypt;
    crypt.setAlgorithm("none");
    RkString line;
    crypt.compressString(ansiName, line);
    m_lines.append(line.getString());
    // saveToFile runs only after preparePrivateFile succeeds.
    return !m_path.empty() && DataDirectory::preparePrivateFile(m_path) && m_lines.saveToFile(m_path.c_str());
}
