#include "app/globals.h"

Tzorv_form* zorv_form = nullptr;
t_align* aligner = nullptr;

bool creating = false;
bool laying_out = false;
bool radius_updating = false;

QString program_folder;
std::string load_path;
std::string save_path;
std::int32_t monitor_index = -1;
