/*
 * Hands the arguments to SkelbruneApp::main and returns its exit code.
 */
#include "app/SkelbruneApp.h"

int main(int argc, char** argv) { return SkelbruneApp::main(argc, argv); }
