#pragma once
// A batch never writes over one of its own inputs, whatever names lead to it:
// `in/e.jpg` may be a symbolic link to `out/e.jpg`, or a hard link of it. The
// outputs are compared with every input by the file they lead to (device and
// inode, links followed), before anything is written.
#include <string>
#include <vector>

namespace zelvane {

// For each output, in order: "" when it is none of the inputs, else the
// message that keeps it ("out/e.jpg is the input in/e.jpg itself; it is
// kept"). An output or input that does not exist clashes with nothing.
std::vector<std::string> outputsThatAreInputs(const std::vector<std::string>& inputs,
                                              const std::vector<std::string>& outputs);

}  // namespace zelvane
