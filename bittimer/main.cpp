/*
 * Passes the command line to the application and returns its exit code.
 */
#include "bittimer/BitTimerApp.h"

int main(int argc, char** argv) { return bittimer::Run(argc, argv); }
