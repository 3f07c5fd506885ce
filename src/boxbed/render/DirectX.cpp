#include <boxbed/render/DirectX.hpp>

#include <exception>

#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/render/DisplaySettings.hpp>

namespace boxbed {

Ref<DirectX8> DxRoot;
Ref<Direct3D8> D3D;
Ref<Direct3DDevice8> Device;
Ref<D3DX8> D3DX;

namespace {
// A failed start must not end the process as a success.
int g_exitStatus = 0;

// The main window's native handle: the application's form, as the toolkit
// knows it. Without one the display cannot be opened.
std::uint32_t MainWindowHandle() {
    Form* form = ApplicationForm();
    if (!form) throw PlatformError(E_FAIL, "no main window to open the display in");
    return FormHWnd(*form);
}
}  // namespace

std::int16_t InitDirect3D() {
    g_exitStatus = 0;
    try {
        D3DDISPLAYMODE mode{};
        D3DPRESENT_PARAMETERS params{};

        DxRoot = NewDirectX8();
        D3D = Direct3DCreate(DxRoot);
        D3DX = NewD3DX8();

        if (FullScreen == kTrue16) {
            mode.Width = ScreenWidth;
            mode.Height = ScreenHeight;
            mode.Format = D3DFMT_R5G6B5;
            params.Windowed = 0;
            params.BackBufferCount = 1;
            params.BackBufferWidth = mode.Width;
            params.BackBufferHeight = mode.Height;
            params.hDeviceWindow = static_cast<std::int32_t>(MainWindowHandle());
        } else {
            GetAdapterDisplayMode(D3D, 0, mode);
            params.Windowed = -1;
        }
        params.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
        params.BackBufferFormat = mode.Format;

        Device = CreateDevice(D3D, 0, D3DDEVTYPE_HAL, MainWindowHandle(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                              params);
        SetVertexShader(Device, kScreenVertexFVF);
        return 0;
    } catch (const std::exception&) {  // PlatformError, or running out of memory
        MsgBox("An error occured while initializing DirectX", kMbOkCritical);
        g_exitStatus = 1;
        Shutdown();
    }
}

void ReleaseDirect3D() {
    Release(D3DX);
    Release(Device);
    Release(D3D);
    Release(DxRoot);
}

void Shutdown() {
    Running = kFalse16;
    ReleaseDirect3D();
    // Raises Form_Unload, whose handler comes back here and ends the process
    // in that inner call; a window already closing is left alone.
    if (Form* form = ApplicationForm()) FormClose(*form);
    EndProcess(g_exitStatus);
}

}  // namespace boxbed
