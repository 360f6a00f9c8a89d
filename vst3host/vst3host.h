// Our own small VST 3 host, for tests and tools: everything at once.
#pragma once

#include "attribute_list.h"
#include "component_handler.h"
#include "host_context.h"
#include "insert.h"
#include "instance.h"
#include "memory_stream.h"
#include "module.h"
#include "param_changes.h"
#include "param_mailbox.h"
#include "plug_frame.h"
#include "run_loop.h"
