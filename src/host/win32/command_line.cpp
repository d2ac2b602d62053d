/*
 * Converts the UTF-16 command line into UTF-8 strings: commandLineArguments splits it by the
 * shell's rules and passes each piece through toUtf8, which first measures the result and then
 * converts into a string of that length.
 */
#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

std::string toUtf8(const wchar_t* text)
{
    if (!text) return {};
    // With a length of -1 the size includes the terminating zero, so "a" gives 2 and a size of 1
    // is the empty text.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};    // not valid UTF-16, or the empty text
    const int length = size - 1; // the size counts the terminating zero
    std::string result(static_cast<std::size_t>(length), '\0');
    // Converting exactly wcslen characters, without the terminator, fills the string's length
    // bytes and no more.
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
                                            result.data(), length, nullptr, nullptr);
    return written == 0 ? std::string() : result;
}

std::vector<std::string> commandLineArguments()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return {};
    std::vector<std::string> result;
    // Index 0 is the program's own name and is skipped; LocalFree then releases the whole array
    // CommandLineToArgvW allocated as one block.
    for (int i = 1; i < count; ++i) result.push_back(toUtf8(arguments[i]));
    LocalFree(arguments);
    return result;
}
