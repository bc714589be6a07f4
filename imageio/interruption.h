#pragma once
// What an interrupted run leaves behind: when SIGINT or SIGTERM arrives, the
// temporary file a write has under way is removed, one line on standard error
// names the input being worked on ("zorvane-align: interrupted while working
// on INPUT"), and the process ends at once with 128 + the signal's number
// (130, 143). The handler only unlinks, writes and calls _exit: everything it
// needs is copied beforehand into fixed buffers by the functions below.

namespace zorv::imageio {

// Installs the handler for SIGINT and SIGTERM (once; later calls do nothing).
void install_interrupt_cleanup();

// The input named in the line; nullptr (or never set): none is named.
void set_current_input(const char* path);

// The temporary file to remove; nullptr: none. write_picture sets and clears
// it around each write.
void set_current_temporary(const char* path);

}  // namespace zorv::imageio
