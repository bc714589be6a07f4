#pragma once
// Where the settings file lives.

#include <QString>
#include <memory>

#include "platform/settings_file.h"

// "zorv.ini" in the program's folder, or, when that folder is not writable
// (an installed program), in the user's configuration folder
// ($XDG_CONFIG_HOME/zorvane, by default ~/.config/zorvane).
[[nodiscard]] QString settings_file_path();

// Tests keep the settings file in a folder of their own; an empty folder
// restores the normal place.
void set_settings_folder(const QString& folder);

// The settings file at its place, read now.
[[nodiscard]] std::unique_ptr<zorv::settings_file> open_settings_file();
