// UserDataDirectory.h: where the component keeps its per-user files, as the window names it.
//
// The window shows this directory in one message and in the default name of the URL list file,
// so it resolves it by the component's own rules: $QUILLMARK_DATA_DIR, else
// $XDG_DATA_HOME/Fenwold/, else ~/.local/share/Fenwold/, where only absolute settings count
// (relative XDG values are ignored, as the base-directory rules say) and the home directory is
// $HOME when absolute, else the account's. The window never creates or opens anything there.
#pragma once

#include <QString>

class UserDataDirectory {
public:
    // The directory with a final '/'; empty when neither a setting nor a home directory is known.
    static QString path();
};
