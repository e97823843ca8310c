#pragma once
// The whole seam between the core and the operating system, for code that uses several of its
// parts; each part has a header of its own.
#include "file_find.h"
#include "file_replacement.h"
#include "folder.h"
#include "folder_lock.h"
#include "input_file.h"
#include "shell_folders.h"
