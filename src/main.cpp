/*
 * Passes the command line to DriverMain and returns its result as exit status.
 */
#include "driver/program.h"

int main(int argc, char** argv) { return brdshufl::DriverMain(argc, argv); }
