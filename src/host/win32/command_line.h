#pragma once

// The host's text helpers: the command line as UTF-8 arguments for the application.

#include <string>
#include <vector>

// UTF-16 to UTF-8. A null text, the empty text and a text that is not valid UTF-16 (an unpaired
// surrogate) give the empty text.
std::string toUtf8(const wchar_t* text);

// The program's arguments after its own name, in order; one that cannot be converted is the empty
// text, so that positions stay. A command line that cannot be split gives none.
std::vector<std::string> commandLineArguments();
