#pragma once

#include "commandline.h"

// The command table of sch-host, and the commands it runs.
const perechen::cli::Program &schHostProgram();
