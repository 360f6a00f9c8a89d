// Builds the installed nanovg.c as C++: that copy uses its NVGtexture enum
// without the `enum` keyword, which C rejects.
#include "nanovg.c"
