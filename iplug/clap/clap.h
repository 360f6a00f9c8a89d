// Everything of the CLAP binary interface this project uses.
#pragma once

#include "core.h"
#include "ext_gui.h"
#include "ext_host.h"
#include "ext_params.h"
#include "ext_ports.h"
#include "ext_state.h"
#include "process.h"
