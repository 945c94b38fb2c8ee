// UserDirectories.h: the per-user directories the component and the window keep their files in.
//
// Only absolute settings count: a relative XDG value is ignored, as the base-directory rules say.
// The home directory is $HOME when it is absolute, else the account's own.
#pragma once

#include <string>

namespace platform {

// Empty when neither $HOME nor the account names one.
std::string homeDirectory();
// $XDG_CONFIG_HOME, else ~/.config; no final '/'; empty when unknown.
std::string configHome();
// The component's data directory, with a final '/': $QUILLMARK_DATA_DIR, else
// $XDG_DATA_HOME/Fenwold/, else ~/.local/share/Fenwold/; empty when unknown.
std::string dataDirectory();

}  // namespace platform
