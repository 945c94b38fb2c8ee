// UserDataDirectory.cpp: the data directory from the environment and the account's home.
#include "frontend/UserDataDirectory.h"

#include "platform/UserDirectories.h"

QString UserDataDirectory::path() { return QString::fromUtf8(platform::dataDirectory().c_str()); }
