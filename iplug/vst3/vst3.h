// Everything of the VST 3 binary interface this project uses.
#pragma once

#include "base.h"
#include "controller.h"
#include "factory.h"
#include "processor.h"
#include "utf16.h"
#include "view.h"
