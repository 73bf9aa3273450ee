#pragma once
// The lines a program writes to the error output begin with the program's
// own name ("vqapp: ...", "vq-seal: ..."), so that a mixed log tells who
// said what; the platform's code is shared by the programs, so it asks here.

#include <ostream>
#include <string>

namespace platform {

// The name that begins every line: "vqapp" unless the program sets its own
// (before any other thread writes).
void setProgramName(const std::string& name);
const std::string& programName();

// The error output with the program's name and ": " already written: the
// caller writes the rest of one line and ends it with "\n".
std::ostream& errorLine();

}  // namespace platform
