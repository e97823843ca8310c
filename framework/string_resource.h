#pragma once
#include <windows.h>

#include <string>

// A string of the program's string table in the ANSI code page; empty when it is missing.
std::string LoadStringResource(UINT id);
