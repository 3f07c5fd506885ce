#include <boxbed/app/Main_Mod.hpp>

#include <string>

#include <boxbed/app/frmMain.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modArbiter.hpp>
#include <boxbed/physics/modBody.hpp>
#include <boxbed/render/DirectX.hpp>
#include <boxbed/render/DirectXGraphics.hpp>

namespace boxbed {


void Main() {
    ScreenWidth = 640;
    ScreenHeight = 480;
    FormSetScaleMode(frmMain, kScalePixels);
    // A failed set-up never comes back from InitDirect3D, so its result tells nothing.
    InitDirect3D();
    Running = kTrue16;
    RunLoop();
}

void RunLoop() {
    // Made once, zero-filled, and used by every frame.
    Body bodies[2]{};
    Arbiter arbiter{};

    // The centre is fixed here: resizing the window later does not move the box.
    if (FullScreen == kFalse16) {
        ScreenCenter = Vec2{ToSingle(double(FormScaleWidth(frmMain)) / 2),
                            ToSingle(double(FormScaleHeight(frmMain)) / 2)};
    } else {
        ScreenCenter = Vec2{ToSingle(double(ScreenWidth) / 2), ToSingle(double(ScreenHeight) / 2)};
    }

    BodyInit(bodies[0]);
    const Vec2 size = Vec2Make(50, 50);
    BodySet(bodies[0], size, 10);
    bodies[0].rotation = 45;  // radians

    // Body 1 is never set up: an all-zero body at the origin.
    while (Running == kTrue16) {
        // Escape or a close ends the process in here; the rest of the frame
        // then never runs.
        DoEvents();
        const auto black = static_cast<std::uint32_t>(D3DColorRGBA(0, 0, 0, 0));
        Clear(Device, 0, nullptr, D3DCLEAR_TARGET, black, 1.0f, 0);
        DrawBody(bodies[0]);
        const std::int32_t n = CollideBoxes(arbiter.contacts, bodies[0], bodies[1]);
        FormSetCaption(frmMain, std::to_string(n));
        Present(Device, nullptr, nullptr, 0, nullptr);
    }
}

void SetupWindow(Form& window, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                 const std::string& caption, Bool16 redraw, std::int32_t backColor) {
    if (caption != " ") FormSetCaption(window, caption);
    FormSetAutoRedraw(window, redraw);
    FormSetScaleMode(window, kScalePixels);
    // Position is taken as twips as it stands; the size is pixels, converted here.
    if (left != -1) FormSetLeft(window, static_cast<float>(left));
    if (top != -1) FormSetTop(window, static_cast<float>(top));
    if (width != -1) FormSetWidth(window, ToSingle(double(width) * double(ScreenTwipsPerPixelX())));
    if (height != -1) FormSetHeight(window, ToSingle(double(height) * double(ScreenTwipsPerPixelY())));
    if (backColor != -1) FormSetBackColor(window, backColor);
    FormShow(window);
    FormRefresh(window);
    FormSetFocus(window);
}

}  // namespace boxbed
