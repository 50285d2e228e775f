// The crosswalk inspection program: no arguments, paths fixed relative to the working folder.

#include "app/driver.h"

int main() { return cw::app::run_program(); }
