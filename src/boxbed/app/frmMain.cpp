/*
 * Builds frmMain from its stored design with four handlers attached and defines them: loading asks
 * about full screen, activation runs Main, and Escape or closing the window calls Shutdown.
 */
#include <boxbed/app/frmMain.hpp>

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/render/DirectX.hpp>

namespace boxbed {

Form NewFrmMain() {
    // Stored design: title "Form1", client 4680 x 3195 twips, default placement.
    Form form{};
    form.handlers.Form_Load = &Form_Load;
    form.handlers.Form_Activate = &Form_Activate;
    form.handlers.Form_KeyDown = &Form_KeyDown;
    form.handlers.Form_Unload = &Form_Unload;
    return form;
}

Form frmMain = NewFrmMain();

void Form_Load() {
    const std::int16_t answer =
        MsgBox("Click Yes to go to full screen (Recommended)", kMbYesNoQuestion, "Options");
    // Any other answer leaves FullScreen at zero, and RunLoop later centres on the window's scale
    // size.
    if (answer == kAnswerYes) FullScreen = kTrue16;
}

void Form_Activate() { Main(); }

void Form_KeyDown(std::int16_t& KeyCode, std::int16_t& /*Shift*/) {
    if (KeyCode == kKeyEscape) Shutdown();
}

void Form_Unload(std::int16_t& /*Cancel*/) { Shutdown(); }

}  // namespace boxbed
