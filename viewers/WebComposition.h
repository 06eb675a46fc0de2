#pragma once

class QString;

namespace viewers {

// How the web views reach the screen.
enum class WebComposition {
    Gpu,  // the engine's frames are OpenGL textures composed with the window
    Software,  // the engine draws into images the window paints like any widget
};

// True when an OpenGL renderer string names a rasterizer that runs on the
// processor (Mesa's llvmpipe, softpipe and swrast, SwiftShader); an empty
// string (no OpenGL at all) counts as software.
bool IsSoftwareRenderer(const QString& strRenderer);

// Probes OpenGL once and picks the web views' composition: software when the
// only OpenGL is a processor rasterizer. Composing through such a rasterizer
// turns every repaint of the whole main window (a button's pressed image, a
// tree row) into a full-screen texture upload and draw, a tenth of a second
// or more, while software composition repaints only what changed. Call after
// the application object exists and before the first web view; the choice
// is logged under folivar.start. QT_QUICK_BACKEND, when set, wins.
WebComposition ChooseWebComposition();

}  // namespace viewers
