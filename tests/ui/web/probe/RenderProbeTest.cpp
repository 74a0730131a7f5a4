// The OpenGL probe that runs in a child process before the program has an
// application object or a thread, and the environment chosen from it. This
// binary makes no application object of its own, so the child is forked
// from a process with one thread, as in the program.

#include <gtest/gtest.h>

#include <QByteArray>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ui/web/RenderPath.h"

namespace velodar {
namespace {

TEST(ProbeApart, ReturnsTheChildsAnswerAndNothingWhenTheChildFails) {
    EXPECT_EQ(ProbeApart([] { return std::string("llvmpipe (LLVM 15.0.6, 256 bits)"); }, 5000),
              "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(ProbeApart([] { return std::string(); }, 5000), "");

    const struct {
        const char* what;
        std::string (*probe)();
    } failures[] = {
        {"crashes", [] { std::abort(); return std::string("never"); }},
        {"is killed", [] { ::raise(SIGSEGV); return std::string("never"); }},
        {"exits with an error", [] { ::_exit(3); return std::string("never"); }},
        {"never answers", [] { ::pause(); return std::string("never"); }},
        {"answers without end", [] { return std::string(1 << 20, 'x'); }},
    };
    for (const auto& f : failures)
        EXPECT_EQ(ProbeApart(f.probe, 300), "") << "a child that " << f.what;
    // The parent goes on as before: another probe works.
    EXPECT_EQ(ProbeApart([] { return std::string("after"); }, 5000), "after");
}

class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : m_name(name), m_old(qgetenv(name)) {}
    ~ScopedEnv() {
        if (m_old.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_old);
    }
    void Set(const char* value) const { qputenv(m_name, value); }
    void Unset() const { qunsetenv(m_name); }

private:
    const char* m_name;
    QByteArray m_old;
};

// A display the toolkit cannot open at all: the child fails, and the
// program takes the software path without loading any OpenGL.
TEST(ChooseRenderPath, AFailedProbeTakesTheSoftwarePathWithoutTheToolkitsGl) {
    const ScopedEnv platform("QT_QPA_PLATFORM"), integration("QT_XCB_GL_INTEGRATION"), backend("QT_QUICK_BACKEND"),
        flags("QTWEBENGINE_CHROMIUM_FLAGS");
    platform.Set("no-such-platform");
    integration.Unset();
    backend.Unset();
    flags.Set("--no-sandbox");
    EXPECT_EQ(ChooseRenderPath(), ERenderPath::Software);
    EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("none"));
    EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
              QByteArray("--no-sandbox --process-per-site --disable-renderer-backgrounding --no-unsandboxed-zygote "
                         "--lang=ko --disable-gpu"));
    // Once the toolkit has read it, the programs this one starts do not get it.
    KeepGlIntegrationToThisProcess();
    EXPECT_TRUE(qgetenv("QT_XCB_GL_INTEGRATION").isNull());

    // What the user chose stays, in front of anything the program adds.
    integration.Set("glx");
    backend.Set("rhi");
    flags.Set("--no-sandbox --lang=ko");
    EXPECT_EQ(ChooseRenderPath(), ERenderPath::Software);
    EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("glx"));
    EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), QByteArray("rhi"));
    KeepGlIntegrationToThisProcess();
    EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("glx")); // the user's own stays
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").startsWith("--no-sandbox --lang=ko "));
}

// On the tests' own display, whatever the probe finds, the environment
// matches the path taken.
TEST(ChooseRenderPath, SetsTheEnvironmentOfThePathTaken) {
    const ScopedEnv integration("QT_XCB_GL_INTEGRATION"), backend("QT_QUICK_BACKEND"),
        flags("QTWEBENGINE_CHROMIUM_FLAGS");
    integration.Unset();
    backend.Unset();
    flags.Set("--no-sandbox");
    const ERenderPath path = ChooseRenderPath();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
              QByteArray::fromStdString(WebEngineFlagsFor(path, "--no-sandbox")));
    if (path == ERenderPath::Software) {
        EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), QByteArray("none"));
        EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
    } else {
        EXPECT_TRUE(qgetenv("QT_XCB_GL_INTEGRATION").isEmpty());
        EXPECT_TRUE(qgetenv("QT_QUICK_BACKEND").isEmpty());
    }
}

} // namespace
} // namespace velodar
