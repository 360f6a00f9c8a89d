#include "bundle_support.h"
