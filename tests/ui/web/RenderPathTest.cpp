// The drawing path chosen from the machine's OpenGL renderer, and the web
// engine's flags built for it around the user's own.

#include <gtest/gtest.h>

#include <string>

#include "ui/web/RenderPath.h"

namespace velodar {
namespace {

TEST(RenderPathFor, SoftwareRasterisersAndNoOpenGlTakeTheSoftwarePath) {
    const struct {
        const char* renderer;
        ERenderPath path;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", ERenderPath::Software},
        {"LLVMPIPE (LLVM 11.0.1, 128 bits)", ERenderPath::Software},
        {"softpipe", ERenderPath::Software},
        {"Software Rasterizer", ERenderPath::Software},
        {"Mesa X11 swrast", ERenderPath::Software},
        {"SWR (LLVM 6.0, 256 bits)", ERenderPath::Software},
        {"D3D12 (Microsoft Basic Render Driver)", ERenderPath::Software},
        {"", ERenderPath::Software},
        {"   ", ERenderPath::Software},
        // Real drivers, also those built on the same compiler library.
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", ERenderPath::Accelerated},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", ERenderPath::Accelerated},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", ERenderPath::Accelerated},
        {"virgl (Intel(R) Iris(R) Xe Graphics)", ERenderPath::Accelerated},
        {"SVGA3D; build: RELEASE;  LLVM;", ERenderPath::Accelerated},
        {"Mali-G52 (Panfrost)", ERenderPath::Accelerated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderPathFor(c.renderer), c.path) << '"' << c.renderer << '"';
}

TEST(WebEngineFlagsFor, KeepsTheUsersFlagsAndAddsOnlyWhatTheyDoNotSay) {
    // What every path adds after the process model.
    const std::string ours = "--disable-renderer-backgrounding --no-unsandboxed-zygote --lang=ko";
    const struct {
        ERenderPath path;
        std::string user;
        std::string flags;
    } cases[] = {
        {ERenderPath::Software, "", "--process-per-site " + ours + " --disable-gpu"},
        {ERenderPath::Software, "--no-sandbox", "--no-sandbox --process-per-site " + ours + " --disable-gpu"},
        {ERenderPath::Accelerated, "--no-sandbox", "--no-sandbox --process-per-site " + ours},
        {ERenderPath::Accelerated, "", "--process-per-site " + ours},
        {ERenderPath::Software, "--disable-gpu --no-sandbox ", "--disable-gpu --no-sandbox --process-per-site " + ours},
        // The user's own choice of the GPU path, the process model or the
        // language stands.
        {ERenderPath::Software, "--enable-gpu", "--enable-gpu --process-per-site " + ours},
        {ERenderPath::Software, "--ignore-gpu-blocklist", "--ignore-gpu-blocklist --process-per-site " + ours},
        {ERenderPath::Software, "--single-process", "--single-process " + ours + " --disable-gpu"},
        {ERenderPath::Accelerated, "--site-per-process", "--site-per-process " + ours},
        {ERenderPath::Accelerated, "--process-per-site " + ours, "--process-per-site " + ours},
        {ERenderPath::Accelerated, "--lang=en-US",
         "--lang=en-US --process-per-site --disable-renderer-backgrounding --no-unsandboxed-zygote"},
        // A flag only starting like one of ours is another flag.
        {ERenderPath::Software, "--disable-gpu-vsync",
         "--disable-gpu-vsync --process-per-site " + ours + " --disable-gpu"},
        {ERenderPath::Software, "--disable-gpu=1", "--disable-gpu=1 --process-per-site " + ours},
        {ERenderPath::Accelerated, "--language=x", "--language=x --process-per-site " + ours},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebEngineFlagsFor(c.path, c.user), c.flags) << '"' << c.user << '"';
}

} // namespace
} // namespace velodar
