// kvsounds: synthesises the game's sound effects as RIFF WAVE PCM (22050 Hz,
// 16-bit, mono) under resources/sounds/ of the stage folder it runs in.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Synthesiser.h"
#include "WaveWriter.h"

namespace {

// Both the synthesiser and the WAVE header take the rate from here. The two must agree, or the
// files would play at the wrong speed and pitch.
constexpr uint32_t kRate = 22050;

// A sound under construction: parts mixed in at their start times.
class Sound {
public:
    explicit Sound(uint32_t seed) : synth(kRate, seed) {}

    // Glides from startHz to endHz over ms and returns the sound itself, so that calls can be
    // chained. The arguments are positional: a recipe that wants its own envelope must spell out
    // atMs first. The press sound's "0.8f, 0, 2, 30, 0.3f, 25" is amplitude 0.8 at 0 ms, attack 2,
    // decay 30, sustain 0.3 and release 25.
    Sound& Tone(Waveform wave, float startHz, float endHz, float ms, float amplitude, float atMs = 0, float attack = 3,
                float decay = 0, float sustain = 1, float release = 30)
    {
        ::Tone tone{wave, startHz, endHz, ms, amplitude, {attack, decay, sustain, release}};
        // Parts are placed by atMs and not by the order of the calls, so they may overlap. At
        // 22050 Hz a start of 200 ms lies 4410 frames in.
        Synthesiser::MixInto(samples, synth.Render(tone), synth.FramesFor(atMs));
        return *this;
    }
    // A struck tone: a quick attack and a decay to silence.
    Sound& Ping(Waveform wave, float hz, float ms, float amplitude, float atMs = 0)
    {
        // Decay and release are shares of the length, so short and long pings keep the same shape.
        // A 40 ms ping gets a 2 ms attack, a 28 ms decay to zero and a 12 ms release.
        return Tone(wave, hz, hz, ms, amplitude, atMs, 2, ms * 0.7f, 0.0f, ms * 0.3f);
    }
    // Unlike Tone, the length comes first and the two cutoffs follow it, so arguments cannot be
    // carried over from one to the other unchanged. Just attack and release can be set by the
    // caller.
    Sound& Noise(float ms, float startCutoff, float endCutoff, float amplitude, float atMs = 0, float attack = 2,
                 float release = 40)
    {
        // The decay is fixed at 40% of the length and falls to half level: a 160 ms burst decays
        // over 64 ms.
        NoiseBurst burst{ms, startCutoff, endCutoff, amplitude, {attack, ms * 0.4f, 0.5f, release}};
        Synthesiser::MixInto(samples, synth.Render(burst), synth.FramesFor(atMs));
        return *this;
    }
    // Call this last. It rescales the samples in place, so a part mixed in afterwards would no
    // longer be in proportion to the rest.
    bool Save(const std::string& path, float peak = 0.85f)
    {
        // Because the finished mix is brought to one peak, the amplitudes in a recipe matter just
        // relative to each other. The loudness of one file against another is set by the recipe's
        // peak.
        Synthesiser::Normalise(samples, peak);
        if (!WriteWaveFile(path, WaveFormat{1, kRate, 16}, samples)) {
            std::fprintf(stderr, "kvsounds: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    }

private:
    Synthesiser synth;
    // Starts empty, and nothing here sizes it: the length of the file comes from the parts mixed
    // in.
    std::vector<float> samples;
};

// Note frequencies of the fanfares.
constexpr float C5 = 523.25f, E5 = 659.26f, G5 = 783.99f, C6 = 1046.5f, A4 = 440.0f, F4 = 349.23f, D4 = 293.66f;

// One output file. The sound is kept as a function and not as samples, so building the table
// renders nothing and main holds one sound in memory at a time.
struct Recipe {
    const char* path;
    std::function<Sound()> make;
    float peak;
};

// The one-line recipes wrap their chain in std::move because Tone, Ping and Noise return a
// reference to the temporary Sound. The move lets the result take over its buffer instead of
// copying it. The lambda's deduced return type is Sound by value, so the result does not refer to
// the temporary after it is gone.
const std::vector<Recipe>& Recipes()
{
    using W = Waveform;
    static const std::vector<Recipe> recipes{
        // The GUI.
        {"resources/sounds/gui/hover.wav", [] { return std::move(Sound(1).Ping(W::Sine, 2100, 40, 0.5f).Ping(W::Sine, 3150, 25, 0.2f)); }, 0.35f},
        {"resources/sounds/gui/press.wav", [] { return std::move(Sound(2).Tone(W::Triangle, 320, 170, 60, 0.8f, 0, 2, 30, 0.3f, 25)); }, 0.6f},
        {"resources/sounds/gui/click.wav", [] { return std::move(Sound(3).Ping(W::Square, 900, 18, 0.4f).Ping(W::Sine, 1400, 70, 0.7f, 12)); }, 0.6f},
        // The sound table.
        {"resources/sounds/brickcrack.wav", [] { return std::move(Sound(4).Noise(160, 7000, 700, 0.9f).Tone(W::Triangle, 190, 80, 140, 0.6f, 0, 2, 60, 0.3f, 60)); }, 0.8f},
        {"resources/sounds/brickhit.wav", [] { return std::move(Sound(5).Ping(W::Triangle, 680, 90, 0.8f).Noise(20, 9000, 3000, 0.4f)); }, 0.7f},
        {"resources/sounds/wallhit.wav", [] { return std::move(Sound(6).Tone(W::Sine, 210, 120, 90, 0.9f, 0, 1, 40, 0.3f, 40).Noise(25, 2500, 800, 0.3f)); }, 0.7f},
        {"resources/sounds/goal.wav", [] {
             Sound s(7);
             s.Noise(500, 600, 6000, 0.35f, 0, 60, 200);
             const float notes[] = {C5, E5, G5, C6};
             // The notes start at 0, 90, 180 and 270 ms and last 320 ms each, so they pile up into
             // a chord that ends at 590 ms. A faint square wave an octave higher sharpens each
             // start.
             for (int i = 0; i < 4; ++i)
                 s.Ping(W::Triangle, notes[i], 320, 0.6f, 90.0f * i).Ping(W::Square, notes[i] * 2, 120, 0.08f, 90.0f * i);
             return s;
         }, 0.85f},
        {"resources/sounds/loseball.wav", [] { return std::move(Sound(8).Tone(W::Sawtooth, 620, 140, 450, 0.45f, 0, 5, 0, 1, 120).Tone(W::Sine, 310, 70, 450, 0.5f)); }, 0.75f},
        {"resources/sounds/winround.wav", [] {
             Sound s(9);
             const float notes[] = {C5, E5, G5, C6, G5, C6};
             // Start times in ms, matched to the notes by index. Both arrays and the loop bound of
             // 6 must change together.
             const float at[] = {0, 120, 240, 360, 560, 680};
             // The last note is held for 700 ms instead of 260, which ends the fanfare at 1380 ms.
             // The quiet sine at 1.5 times the frequency adds a fifth above each note.
             for (int i = 0; i < 6; ++i)
                 s.Ping(W::Triangle, notes[i], i == 5 ? 700 : 260, 0.6f, at[i]).Ping(W::Sine, notes[i] * 1.5f, 200, 0.15f, at[i]);
             return s;
         }, 0.85f},
        {"resources/sounds/loseround.wav", [] {
             Sound s(10);
             const float notes[] = {A4, F4, D4};
             // Each note sags by 2%, the first from 440 to about 431 Hz. Notes start 260 ms apart
             // and last 380 ms, so each overlaps the next by 120 ms.
             for (int i = 0; i < 3; ++i)
                 s.Tone(W::Triangle, notes[i], notes[i] * 0.98f, 380, 0.6f, 260.0f * i, 10, 200, 0.4f, 150);
             return s;
         }, 0.8f},
        // The tally's counter: it loops while a row counts, so its eight
        // ticks each die away before the next and the last before the end,
        // and the loop joins in silence, without a click.
        {"resources/sounds/tallyscore.wav", [] {
             Sound s(11);
             // Ticks start every 50 ms and last at most 32 ms, which leaves 18 ms of silence
             // between them. The last one starts at 350 ms and is over by 382 ms, inside the 400
             // ms loop. A longer tick or a ninth one would break the seam.
             for (int i = 0; i < 8; ++i)
                 s.Ping(W::Sine, 1760, 32, 0.6f, 50.0f * i).Ping(W::Triangle, 3520, 18, 0.25f, 50.0f * i);
             // Silent to 400 ms, so that the ticks keep their pace round the loop.
             s.Tone(W::Sine, 0, 0, 400, 0.0f);
             return s;
         }, 0.6f},
        // A row begins: a short bright pluck, pitched up row by row.
        {"resources/sounds/tallyscorestep.wav", [] { return std::move(Sound(12).Ping(W::Triangle, 1175, 120, 0.7f).Ping(W::Sine, 2350, 80, 0.3f).Noise(12, 9000, 4000, 0.15f)); }, 0.5f},
        {"resources/sounds/freelife.wav", [] {
             Sound s(13);
             s.Tone(W::Sine, 400, 1600, 420, 0.6f, 0, 10, 0, 1, 100);
             // Five sparkles over the rising glide, at 0 to 320 ms and climbing from 1800 to 3000
             // Hz in steps of 300.
             for (int i = 0; i < 5; ++i)
                 s.Ping(W::Sine, 1800.0f + 300 * i, 120, 0.2f, 80.0f * i);
             return s;
         }, 0.8f},
        {"resources/sounds/bannerintro.wav", [] { return std::move(Sound(14).Noise(700, 9000, 400, 0.6f, 0, 150, 300).Tone(W::Sine, 90, 180, 700, 0.5f, 0, 200, 0, 1, 300)); }, 0.75f},
        {"resources/sounds/lightningcharge.wav", [] { return std::move(Sound(15).Tone(W::Sawtooth, 70, 420, 900, 0.35f, 0, 50, 0, 1, 80).Noise(900, 2000, 9000, 0.4f, 0, 100, 80)); }, 0.75f},
        // The menu: a whoosh as an emblem turns, a chime as the menu changes
        // its set, a page turning as the scenes change.
        {"resources/sounds/menuspin.wav", [] {
             // The second burst starts at 200 ms, 30 ms before the first ends, and at the cutoff
             // of 5200 that the first one reaches. Together they sound like one whoosh that swells
             // and fades. If one length or cutoff changes, the other burst has to follow.
             return std::move(Sound(16)
                                  .Noise(230, 500, 5200, 0.75f, 0, 190, 40)
                                  .Noise(260, 5200, 700, 0.75f, 200, 10, 230)
                                  .Tone(W::Sine, 170, 90, 430, 0.18f, 0, 160, 0, 1, 220));
         }, 0.6f},
        {"resources/sounds/menusettransition.wav", [] {
             // Bell partials above each struck note.
             Sound s(17);
             const float notes[] = {G5, C6};
             // The ratios 2.76 and 5.4 are not whole numbers, which gives the metallic ring of a
             // bell. Higher partials are quieter and shorter: 1100, 500 and 220 ms.
             for (int i = 0; i < 2; ++i)
                 s.Ping(W::Sine, notes[i], 1100, 0.6f, 110.0f * i)
                     .Ping(W::Sine, notes[i] * 2.76f, 500, 0.18f, 110.0f * i)
                     .Ping(W::Sine, notes[i] * 5.4f, 220, 0.08f, 110.0f * i);
             return s;
         }, 0.6f},
        {"resources/sounds/menutransition.wav", [] {
             // The sheet's rustle, its swish across, and the soft flap as it lands.
             Sound s(18);
             s.Noise(560, 1800, 6500, 0.35f, 0, 220, 200);
             // Nine short bursts, made uneven on purpose so that they do not sound like a machine.
             // They start at 30, 91, 134, 195 ms and so on to 446, with gaps of 61 and 43 ms in
             // turn, and their amplitude cycles through 0.25, 0.30 and 0.35.
             for (int i = 0; i < 9; ++i)
                 s.Noise(22, 9000, 3500, 0.25f + 0.05f * float(i % 3), 30.0f + 52.0f * i + 9.0f * float(i % 2), 1, 12);
             // The flap starts at 560 ms, just as the rustle ends.
             s.Noise(90, 900, 250, 0.6f, 560, 4, 70);
             return s;
         }, 0.6f},
        {"resources/sounds/chatmessage.wav", [] { return std::move(Sound(19).Ping(W::Sine, 880, 220, 0.6f).Ping(W::Sine, 1320, 320, 0.6f, 130)); }, 0.6f},
        // The paddle.
        {"resources/sounds/paddle/punch.wav", [] { return std::move(Sound(20).Noise(90, 1500, 5000, 0.6f, 0, 20, 40).Tone(W::Sine, 140, 90, 80, 0.5f)); }, 0.6f},
        {"resources/sounds/paddle/punchhit.wav", [] { return std::move(Sound(21).Noise(120, 5000, 600, 0.8f).Tone(W::Triangle, 170, 70, 130, 0.9f, 0, 1, 50, 0.3f, 60)); }, 0.85f},
        {"resources/sounds/paddle/tophit.wav", [] { return std::move(Sound(22).Ping(W::Triangle, 520, 90, 0.8f).Ping(W::Sine, 1040, 40, 0.2f)); }, 0.65f},
        {"resources/sounds/paddle/tophitfast.wav", [] { return std::move(Sound(23).Ping(W::Triangle, 700, 110, 0.8f).Noise(30, 8000, 2000, 0.3f)); }, 0.7f},
        {"resources/sounds/paddle/sidehit.wav", [] { return std::move(Sound(24).Ping(W::Triangle, 400, 70, 0.8f)); }, 0.6f},
        {"resources/sounds/paddle/sidehitfast.wav", [] { return std::move(Sound(25).Ping(W::Triangle, 480, 90, 0.8f).Noise(40, 6000, 1500, 0.35f)); }, 0.7f},
        {"resources/sounds/paddle/spawn.wav", [] { return std::move(Sound(26).Tone(W::Sine, 300, 900, 220, 0.6f, 0, 20, 0, 1, 60).Ping(W::Sine, 1800, 120, 0.2f, 100)); }, 0.6f},
        {"resources/sounds/paddle/release.wav", [] { return std::move(Sound(27).Tone(W::Triangle, 900, 1400, 90, 0.6f, 0, 2, 0, 1, 40)); }, 0.55f},
        // A brick breaking up.
        {"resources/sounds/shatter.wav", [] { return std::move(Sound(28).Noise(260, 9000, 1200, 0.8f, 0, 1, 150).Ping(W::Sine, 2400, 80, 0.2f, 20).Ping(W::Sine, 3100, 70, 0.15f, 60)); }, 0.75f},
        // The weapons and the lightning. The fire sounds loop, so they start
        // and end without a fade that would click at the seam.
        {"resources/sounds/weapons/catchreload.wav", [] { return std::move(Sound(40).Tone(W::Sawtooth, 180, 720, 380, 0.3f, 0, 40, 0, 1, 60).Tone(W::Sine, 360, 1440, 380, 0.4f, 0, 40, 0, 1, 60).Noise(380, 3000, 9000, 0.15f, 0, 80, 60)); }, 0.6f},
        {"resources/sounds/weapons/catchfire.wav", [] { return std::move(Sound(41).Tone(W::Square, 1400, 300, 160, 0.35f, 0, 2, 40, 0.4f, 60).Noise(140, 9000, 2500, 0.6f, 0, 1, 60)); }, 0.7f},
        {"resources/sounds/weapons/catchgrab.wav", [] {
             Sound s(42);
             // Four crackles 35 ms apart, each with a beep that rises by 230 Hz: 900, 1130, 1360
             // and 1590.
             for (int i = 0; i < 4; ++i)
                 s.Noise(30, 9000, 4000, 0.6f, 35.0f * i, 1, 15).Ping(W::Square, 900 + 230.0f * i, 30, 0.15f, 35.0f * i);
             return s;
         }, 0.6f},
        {"resources/sounds/weapons/flamerreload.wav", [] { return std::move(Sound(43).Ping(W::Square, 220, 40, 0.4f).Noise(50, 5000, 1500, 0.5f, 0, 1, 20).Ping(W::Triangle, 160, 80, 0.6f, 90).Noise(260, 2500, 6000, 0.3f, 120, 40, 120)); }, 0.65f},
        {"resources/sounds/weapons/flamerfire.wav", [] { return std::move(Sound(44).Noise(1000, 1200, 1200, 0.8f, 0, 1, 1).Noise(1000, 350, 350, 0.7f, 0, 1, 1)); }, 0.7f},
        {"resources/sounds/weapons/flamerout.wav", [] { return std::move(Sound(45).Noise(420, 7000, 1500, 0.7f, 0, 5, 300).Tone(W::Sine, 120, 60, 200, 0.3f)); }, 0.6f},
        {"resources/sounds/weapons/minigunreload.wav", [] { return std::move(Sound(46).Ping(W::Square, 520, 25, 0.5f).Noise(25, 8000, 3000, 0.5f).Ping(W::Square, 380, 35, 0.5f, 110).Noise(35, 6000, 2000, 0.6f, 110)); }, 0.65f},
        {"resources/sounds/weapons/minigunfire.wav", [] {
             Sound s(47);
             s.Tone(W::Sawtooth, 140, 140, 480, 0.12f, 0, 1, 0, 1, 1);
             // Twelve shots 40 ms apart fill exactly the 480 ms of the drone. The last starts at
             // 440 ms, so when the file loops the next shot comes 40 ms later and the rate of fire
             // stays even. Change the count, the spacing and the drone's length together.
             for (int i = 0; i < 12; ++i)
                 s.Noise(28, 7000, 900, 0.8f, 40.0f * i, 1, 12).Ping(W::Triangle, 110, 26, 0.5f, 40.0f * i);
             return s;
         }, 0.75f},
        {"resources/sounds/weapons/minigunspindown.wav", [] { return std::move(Sound(48).Tone(W::Sawtooth, 140, 40, 600, 0.25f, 0, 1, 0, 1, 250).Tone(W::Sine, 900, 220, 600, 0.2f, 0, 1, 0, 1, 250)); }, 0.55f},
        {"resources/sounds/weapons/casing1.wav", [] { return std::move(Sound(49).Ping(W::Sine, 3400, 90, 0.6f).Ping(W::Sine, 5100, 50, 0.25f).Ping(W::Sine, 3300, 60, 0.3f, 70)); }, 0.35f},
        {"resources/sounds/weapons/casing2.wav", [] { return std::move(Sound(50).Ping(W::Sine, 2900, 80, 0.6f).Ping(W::Sine, 4350, 45, 0.25f)); }, 0.35f},
        {"resources/sounds/weapons/casing3.wav", [] { return std::move(Sound(51).Ping(W::Sine, 3800, 70, 0.6f).Ping(W::Sine, 3700, 50, 0.35f, 55).Ping(W::Sine, 3750, 40, 0.2f, 100)); }, 0.35f},
        {"resources/sounds/weapons/thunder1.wav", [] { return std::move(Sound(52).Noise(90, 9000, 3000, 0.9f, 0, 1, 60).Noise(1500, 600, 120, 0.9f, 40, 30, 900)); }, 0.85f},
        {"resources/sounds/weapons/thunder2.wav", [] { return std::move(Sound(53).Noise(60, 8000, 2500, 0.8f, 0, 1, 40).Noise(1800, 450, 90, 0.9f, 30, 60, 1100).Noise(500, 500, 150, 0.6f, 700, 40, 400)); }, 0.85f},
        {"resources/sounds/weapons/thunder3.wav", [] { return std::move(Sound(54).Noise(120, 9500, 3500, 0.9f, 0, 1, 80).Noise(1200, 700, 150, 0.85f, 60, 20, 800).Tone(W::Sine, 55, 35, 1200, 0.3f, 60, 40, 0, 1, 700)); }, 0.85f},
    };
    return recipes;
}

} // namespace

int main()
{
    bool ok = true;
    // Save stands to the left of &&, so each file is still written after an earlier one has
    // failed. With ok first, the first failure would skip the rest.
    for (const Recipe& recipe : Recipes())
        ok = recipe.make().Save(recipe.path, recipe.peak) && ok;
    return ok ? 0 : 1;
}
