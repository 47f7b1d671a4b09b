/*
 * Passes the arguments, without the program name, to RunTool, which returns the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "stamp_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return zelkor::stamp::RunTool(args, std::cout, std::cerr);
}
