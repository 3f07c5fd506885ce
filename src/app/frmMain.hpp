// frmMain: the program's one window.
#pragma once

#include "platform/toolkit/Toolkit.hpp"

namespace boxbed {

extern Form frmMain;

}  // namespace boxbed
