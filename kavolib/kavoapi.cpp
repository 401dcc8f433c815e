// The library's C entry points.
#include "kavoapi.h"
