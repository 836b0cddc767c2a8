#include "print_man.h"

// The plain page printer leaves its page empty.
LONG CPrintMan::DrawPage(DrawArea) { return 0; }
