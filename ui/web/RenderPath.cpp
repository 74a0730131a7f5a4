#include "ui/web/RenderPath.h"

#include "engine/util/FileUtil.h"

#include <QByteArray>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velodar {
namespace {

// Whether the GL integration's setting is the program's own, not the user's.
bool g_setGlIntegration = false;

// A driver that has not made a context in this time is not one to draw with.
constexpr int kGlProbeTimeoutMs = 5000;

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

// What a renderer string can be at most; a child saying more is not a probe.
constexpr std::size_t kMaxAnswer = 4096;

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
    // The engine otherwise keeps a second zygote process at rest, for
    // helper processes without a sandbox, which the program's pages never
    // start; one is made directly if ever one is needed.
    add("--no-unsandboxed-zygote");
    // The engine's own pages (a site that cannot be reached, a failed
    // load) speak the program's language, whatever the desktop's.
    if (!HasFlag(flags, "--lang"))
        add("--lang=ko");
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

std::string ProbeApart(const std::function<std::string()>& probe, int timeoutMs) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        const std::string answer = probe();
        WriteAll(fds[1], answer.data(), answer.size());
        // Nothing of the parent's (its exit handlers, its buffered output)
        // runs twice.
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    bool complete = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[512];
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            complete = n == 0;
            break;
        }
        answer.append(chunk, static_cast<std::size_t>(n));
        if (answer.size() > kMaxAnswer)
            break;
    }
    ::close(fds[0]);
    if (!complete)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return answer;
}

ERenderPath ChooseRenderPath() {
    // The child's own application object speaks to the same display the
    // program will; what the driver loads there stays there.
    const ERenderPath path = RenderPathFor(ProbeApart(
        [] {
            static int argc = 1;
            static char name[] = "velodar";
            static char* argv[] = {name, nullptr};
            // Never torn down: the child ends right after its answer, and
            // a driver's teardown can not lose it.
            new QGuiApplication(argc, argv);
            return ProbeGlRenderer();
        },
        kGlProbeTimeoutMs));
    // Without a GL integration the toolkit loads no OpenGL library: the
    // windows draw in software anyway and the web engine needs none
    // without its GPU path.
    if (path == ERenderPath::Software && qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        g_setGlIntegration = true;
    }
    // The user's own choice of the scene graph's backend stands.
    if (path == ERenderPath::Software && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    const QByteArray user = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QByteArray::fromStdString(WebEngineFlagsFor(path, std::string_view(user.constData(), user.size()))));
    return path;
}

namespace {

QtMessageHandler g_nextHandler = nullptr;

// What the software path says of itself while nothing failed: the toolkit
// finds no GL integration (the program chose none) and the web engine
// then no GPU backend (it runs without its GPU path, as told).
void DropSoftwarePathNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtInfoMsg || type == QtDebugMsg) &&
        (message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
         message.startsWith(QLatin1String("No suitable graphics backend found"))))
        return;
    if (g_nextHandler)
        g_nextHandler(type, context, message);
}

bool UserLoggingRules() {
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") || !qEnvironmentVariableIsEmpty("QT_LOGGING_CONF"))
        return true;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        if (QFileInfo::exists(folder + QStringLiteral("/QtProject/qtlogging.ini")))
            return true;
    return false;
}

} // namespace

void QuietWebEngineReport(ERenderPath path) {
    if (UserLoggingRules())
        return;
    // The engine's report, and what its own pages (an error page) write to
    // their console.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\njs.info=false\njs.warning=false"));
    if (path == ERenderPath::Software && !g_nextHandler)
        g_nextHandler = qInstallMessageHandler(DropSoftwarePathNotes);
}

void KeepGlIntegrationToThisProcess() {
    if (g_setGlIntegration)
        qunsetenv("QT_XCB_GL_INTEGRATION");
    g_setGlIntegration = false;
}

} // namespace velodar
