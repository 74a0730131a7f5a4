#include "ui/web/RenderPath.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace velodar {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool HasFlag(std::string_view flags, std::string_view flag) {
    std::istringstream words{std::string(flags)};
    std::string word;
    while (words >> word)
        if (word == flag || word.rfind(std::string(flag) + "=", 0) == 0)
            return true;
    return false;
}

} // namespace

ERenderPath RenderPathFor(std::string_view glRenderer) {
    const std::string r = Lower(glRenderer);
    if (r.find_first_not_of(" \t") == std::string::npos)
        return ERenderPath::Software;
    // Mesa's rasterisers (llvmpipe, softpipe, the old swrast, swr) and the
    // names other stacks give theirs.
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                            "basic render", "lavapipe"};
    for (const char* name : kSoftware)
        if (r.find(name) != std::string::npos)
            return ERenderPath::Software;
    if (r.rfind("swr", 0) == 0)
        return ERenderPath::Software;
    return ERenderPath::Accelerated;
}

std::string WebEngineFlagsFor(ERenderPath path, std::string_view userFlags) {
    std::string flags(userFlags);
    auto add = [&flags](std::string_view flag) {
        if (HasFlag(flags, flag))
            return;
        if (!flags.empty() && flags.back() != ' ')
            flags += ' ';
        flags += flag;
    };
    // All pages of the one web site share one renderer process instead of
    // one for each view.
    if (!HasFlag(flags, "--single-process") && !HasFlag(flags, "--site-per-process"))
        add("--process-per-site");
    // A page in a minimised window is otherwise put in the background,
    // whose upkeep wakes the renderer a few times a second while nothing
    // of it can be seen.
    add("--disable-renderer-backgrounding");
    if (path == ERenderPath::Software && !HasFlag(flags, "--enable-gpu") && !HasFlag(flags, "--ignore-gpu-blocklist"))
        add("--disable-gpu");
    return flags;
}

std::string ProbeGlRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return {};
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = text ? text : "";
    context.doneCurrent();
    return renderer;
}

ERenderPath ChooseRenderPath() {
    const ERenderPath path = RenderPathFor(ProbeGlRenderer());
    // The user's own choice of the scene graph's backend stands.
    if (path == ERenderPath::Software && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    const QByteArray user = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QByteArray::fromStdString(WebEngineFlagsFor(path, std::string_view(user.constData(), user.size()))));
    return path;
}

} // namespace velodar
