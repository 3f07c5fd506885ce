#include "app/frmMain.hpp"

namespace boxbed {

// Stored design: title "Form1", client 4680 x 3195 twips, default placement.
Form frmMain{};

}  // namespace boxbed
