/*
 * Defines the process-wide values; `aligner` deletes its object, which needs the complete type
 * included above it.
 */
#include "app/globals.h"

#include "align/align.h"

Tzorv_form* zorv_form = nullptr;
std::unique_ptr<t_align> aligner;

bool creating = false;
bool laying_out = false;
bool radius_updating = false;

QString program_folder;
std::string load_path;
std::string save_path;
std::int32_t monitor_index = -1;
