// The program's text where it meets the system: its arguments, and the
// character set of the terminal or console that shows its output.
#pragma once

#include <string>
#include <vector>

namespace runtime {

// The command line's arguments after the program's name, in UTF-8 where
// the system has them in another form (Windows: from the wide command
// line, whatever the console's code page).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A console on standard output is made to take UTF-8 while the program
// runs, and given its code page back at exit (Windows). A terminal's
// character set is the locale's: nothing to do there.
void UseUtf8Console();

// The character set of the text read and written, as the C library names
// it ("UTF-8", "ANSI_X3.4-1968"): the locale's on POSIX, once setlocale has
// run; on Windows always "UTF-8", which UseUtf8Console gives the console.
const char* TextCodeset();

}  // namespace runtime
