// The runner's process entry: what main() hands its command line to.
#pragma once

// Runs the whole program; returns the process exit code.
int Runner_Main(int argc, char** argv);
