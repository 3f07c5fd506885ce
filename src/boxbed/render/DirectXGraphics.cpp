/*
 * Draws lines, quads and bodies as pre-transformed vertices sent straight to the open Device, and
 * copies the displayed picture into a BMP file. Each draw fills a small stack array of
 * ScreenVertex with rhw 1, so positions reach the device as screen pixels, and hands that array to
 * DrawVertices. Quads and bodies are drawn as two-triangle fans over four corners taken in order
 * round the rectangle. Device and D3DX must already have been opened by InitDirect3D.
 */
#include <boxbed/render/DirectXGraphics.hpp>

#include <array>

#include <boxbed/render/DisplaySettings.hpp>
#include <boxbed/render/DirectX.hpp>

namespace boxbed {

namespace {
// Every draw hands its own small vertex array to the device: no buffers.
template <std::size_t N>
void DrawVertices(std::int32_t primitiveType, std::uint32_t primitiveCount,
                  const std::array<ScreenVertex, N>& vertices) {
    // The stride is sizeof(ScreenVertex), which the header pins to kScreenVertexStride, so the
    // device finds each field at the asserted offsets.
    DrawPrimitiveUP(Device, primitiveType, primitiveCount, vertices.data(), sizeof(ScreenVertex));
}

}  // namespace

ScreenVertex MakeScreenVertex(float x, float y, float z, float rhw, std::uint32_t color,
                              std::uint32_t specular, float tu, float tv) {
    return ScreenVertex{x, y, z, rhw, color, specular, tu, tv};
}

void DrawLine(float x1, float y1, float x2, float y2, std::uint32_t color) {
    // Value-initialised, so z, specular and both texture coordinates stay 0.
    std::array<ScreenVertex, 2> v{};
    v[0].x = x1;
    v[0].y = y1;
    v[0].rhw = 1.0f;
    v[0].color = color;
    v[1].x = x2;
    v[1].y = y2;
    v[1].rhw = 1.0f;
    v[1].color = color;
    // One line-list primitive uses both vertices.
    DrawVertices(D3DPT_LINELIST, 1, v);
}

void DrawQuad(float x1, float y1, float x2, float y2, std::uint32_t color, float angle,
              float uDivisor, float vDivisor, Bool16 halfPixel, float uOffset, float vOffset) {
    struct Corner {
        float px, py, tu, tv;
    };
    // Corners are listed in fan order round the rectangle, each paired with its 0..1 texture
    // corner.
    const Corner corners[4] = {{x1, y1, 0, 0}, {x2, y1, 1, 0}, {x2, y2, 1, 1}, {x1, y2, 0, 1}};
    // The centre is summed in double and then rounded to a single by ToSingle, as every later step
    // here is.
    const float cx = ToSingle((double(x1) + double(x2)) / 2);
    const float cy = ToSingle((double(y1) + double(y2)) / 2);

    std::array<ScreenVertex, 4> v{};
    for (std::size_t k = 0; k < 4; ++k) {
        ScreenVertex& s = v[k];
        s.rhw = 1.0f;
        s.color = color;
        s.tu = corners[k].tu;
        s.tv = corners[k].tv;
        // An angle of exactly zero keeps the corners as given and skips the trip through the
        // rotation.
        if (angle == 0.0f) {
            s.x = corners[k].px;
            s.y = corners[k].py;
        } else {
            const float dx = ToSingle(double(corners[k].px) - double(cx));
            const float dy = ToSingle(double(corners[k].py) - double(cy));
            s.x = ToSingle(double(cx) + double(RotatePointX(dx, dy, angle)));
            s.y = ToSingle(double(cy) + double(RotatePointY(dx, dy, angle)));
        }
    }
    for (ScreenVertex& s : v) {
        // A zero divisor gives infinite or NaN texture coordinates; nothing is
        // textured, so the quad still draws.
        s.tu = ToSingle(double(s.tu) + double(uOffset));
        s.tv = ToSingle(double(s.tv) + double(vOffset));
        // The offset is added before the divide: tu 1 with uOffset 0.5 and uDivisor 2 gives 0.75.
        s.tu = ToSingle(double(s.tu) / double(uDivisor));
        s.tv = ToSingle(double(s.tv) / double(vDivisor));
        // This runs after the rotation, so the half-pixel shift always goes straight up and left
        // on screen.
        if (halfPixel != 0) {
            s.x = ToSingle(double(s.x) - 0.5);
            s.y = ToSingle(double(s.y) - 0.5);
        }
    }
    DrawVertices(D3DPT_TRIANGLEFAN, 2, v);
}

void DrawBody(const Body& body) {
    D3DMATRIX m;
    D3DXMatrixIdentity(m);
    D3DXMatrixRotationZ(m, body.rotation);

    // Half-extents put the corners around the origin, so the rotation matrix turns the box about
    // its own centre.
    const float hx = ToSingle(0.5 * double(body.width.x));
    const float hy = ToSingle(0.5 * double(body.width.y));
    const Vec2 corners[4] = {Vec2Set(-hx, -hy), Vec2Set(hx, -hy), Vec2Set(hx, hy), Vec2Set(-hx, hy)};

    // The texture coordinates span width/512 from texOffset: a box 256 wide covers half the
    // texture, with u running from u0 to u0 + 0.5.
    const float du = ToSingle(double(body.width.x) / 512);
    const float dv = ToSingle(double(body.width.y) / 512);
    const float u0 = body.texOffset.x, v0 = body.texOffset.y;
    const float u1 = ToSingle(double(u0) + double(du));
    const float v1 = ToSingle(double(v0) + double(dv));
    const float texture[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};

    const auto white = static_cast<std::uint32_t>(D3DColorRGBA(255, 255, 255, 255));
    std::array<ScreenVertex, 4> v{};
    for (std::size_t k = 0; k < 4; ++k) {
        Vec2 turned;
        TransformCoord2(turned, m, corners[k]);
        // The turned corner is moved by the body's position and then by ScreenCenter, where the
        // world origin is drawn.
        const float sx = ToSingle(double(ScreenCenter.x) + double(body.position.x) + double(turned.x));
        const float sy = ToSingle(double(ScreenCenter.y) + double(body.position.y) + double(turned.y));
        v[k] = MakeScreenVertex(sx, sy, 0.0f, 1.0f, white, 0, texture[k][0], texture[k][1]);
    }
    DrawVertices(D3DPT_TRIANGLEFAN, 2, v);
}

void SaveScreenshot(const std::string& fileName) {
    D3DDISPLAYMODE mode{};
    Ref<Direct3DSurface8> surface;  // freed on every path when it leaves scope
    RECT rect{};
    PALETTEENTRY palette{};

    GetDisplayMode(Device, mode);
    // The surface takes the display mode's size in A8R8G8B8, so the front-buffer copy holds the
    // whole picture.
    surface = CreateImageSurface(Device, std::uint32_t(mode.Width), std::uint32_t(mode.Height), D3DFMT_A8R8G8B8);
    GetFrontBuffer(Device, surface);
    rect.left = 0;
    rect.top = 0;
    rect.right = mode.Width;
    rect.bottom = mode.Height;

    // If the save fails, the surface is released and the exception is passed on to the caller.
    try {
        SaveSurfaceToFile(D3DX, fileName, D3DXIFF_BMP, surface, &palette, &rect);
    } catch (...) {
        Release(surface);
        throw;
    }
    Release(surface);
}

}  // namespace boxbed
