// The lab's part of the extension _boxbed (boxbed.lab stands on it).
#pragma once

#include <pybind11/pybind11.h>

namespace boxbed {

void DefineLab(pybind11::module_& m);

}  // namespace boxbed
