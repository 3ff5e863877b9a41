// Paint cost of each tab of the main window (980 x 680), headless, with a 37-key keyboard read.

#include "app/MainContent.h"
#include "sim/SimulatedRig.h"

#include <benchmark/benchmark.h>

using namespace dorva;
using namespace dorva::sim;

namespace
{
struct Fixture
{
    Fixture()
    {
        KeyboardSimulator::Config c;
        c.model = KeyboardSimulator::Model::DorvaSky37;
        rig.addKeyboard (c);
        rig.runUntilIdle();
        for (int i = 0; i < 25; ++i)
            content.timerCallback();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    SimulatedRig rig;
    SystemInfo system;
    juce::PropertySet settings; // in memory: the user's settings file is never touched
    Studio studio { { rig.ports, rig.notifier, system, rig.controller.get(), {}, &settings } };
    MainContent content { studio, {} };
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One whole paint of a tab into an image `scale` times the window's size, through a scale
// transform, as a Hi-DPI display paints it.
void paintTabAt (benchmark::State& state, int scale)
{
    auto& f = fixture();
    f.content.tabBar().setCurrentTabIndex ((int) state.range (0), false);
    juce::Image image (juce::Image::ARGB, f.content.getWidth() * scale, f.content.getHeight() * scale, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        f.content.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}

void PaintTab (benchmark::State& state) { paintTabAt (state, 1); }
void PaintTab2x (benchmark::State& state) { paintTabAt (state, 2); }
BENCHMARK (PaintTab)->DenseRange (0, 8)->Unit (benchmark::kMillisecond);
BENCHMARK (PaintTab2x)->DenseRange (0, 8)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
