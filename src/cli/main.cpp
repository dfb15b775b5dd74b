/*
 * Runs the command line on the standard streams and returns its status.
 */
#include "cli/cliRunner.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return run_cli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
