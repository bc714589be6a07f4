#pragma once
// The process-wide values: the two objects, the re-entrancy flags and the texts
// that live for the whole run.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class Tzorv_form;
class t_align;

extern Tzorv_form* zorv_form;
extern std::unique_ptr<t_align> aligner;  // made by the window's creation step, freed by its destruction step

extern bool creating;         // while the main window's creation step runs
extern bool laying_out;       // while a layout pass runs
extern bool radius_updating;  // while the radius controls are being set

extern QString program_folder;  // the executable's folder, with a trailing separator
extern std::string load_path;   // as the settings file holds it, byte for byte
extern std::string save_path;
extern std::int32_t monitor_index;

// The help file the application names; the window names its own beside the program.
inline const QString application_help_file = QStringLiteral("ZORV.HLP");
