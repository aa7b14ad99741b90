#pragma once

// The job scripts in both dialects, with the values they are made of.
#include "cmd_scripts.h"
#include "posix_scripts.h"
#include "script_values.h"
