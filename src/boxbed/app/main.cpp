// boxbed: creates the main window and hands it to the toolkit; everything
// else happens in the window's handlers.
#include <boxbed/app/frmMain.hpp>

int main() { return boxbed::RunApplication(boxbed::frmMain); }
