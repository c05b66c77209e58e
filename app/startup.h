#pragma once

// The whole life of the program: start-up, event loop, shut-down. Returns the exit code.
int runApplication(int argc, char **argv);
