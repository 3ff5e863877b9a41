#pragma once

// Where things sit on the sensitivity keyboard picture, shared by the picture's component and the
// artwork generator that draws the keyboard, so that buttons and drawn keys line up. All values
// are in the picture's own pixels.

namespace dorva::sensitivityLayout
{

constexpr int pictureHeight = 336;
constexpr int photoY = 22, photoHeight = 296;

// The keyboard drawing of each model, and where it goes in the picture.
struct Photo
{
    int x, width, keys;
};
constexpr Photo photo37 { 39, 1214, 37 };
constexpr Photo photo25 { 34, 862, 25 };
constexpr const Photo& photoFor (int keys) { return keys == 37 ? photo37 : photo25; }

constexpr int whiteWidth = 33;
constexpr int keysTop = 47;           // top of the drawn keys (picture y)
constexpr int whiteBottom = 290;      // bottom of the drawn white keys
constexpr int blackBottom = 190;      // bottom of the drawn black keys
constexpr int blackDrawnWidth = 20;
constexpr int rightCheek = 40;        // case right of the keys, the last 10 pixels transparent
constexpr int rightMargin = 10;

// Buttons over the keys.
constexpr int whiteButtonY = 47, whiteButtonWidth = 33, whiteButtonHeight = 260;
constexpr int blackButtonY = 21, blackButtonWidth = 28, blackButtonHeight = 180;
constexpr int whiteLabelY = 294, blackLabelY = 2, labelWidth = 40, labelHeight = 24;

constexpr int whiteKeysOf (int keys) { return keys == 37 ? 22 : 15; }
constexpr int keybedWidth (int keys) { return whiteKeysOf (keys) * whiteWidth; }
// Picture x of the lowest white key's left edge.
constexpr int keysX (int keys)
{
    return photoFor (keys).x + photoFor (keys).width - rightCheek - keybedWidth (keys);
}

constexpr bool isBlack (int semitone)
{
    return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}
// Index of a white key within its octave (C = 0 ... B = 6), or of the white key left of a black key.
constexpr int whiteIndexInOctave (int semitone)
{
    constexpr int table[12] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
    return table[semitone % 12];
}
// Centre of a black key from its octave's left edge.
constexpr int blackCentreInOctave (int semitone)
{
    switch (semitone)
    {
        case 1: return 29;
        case 3: return 70;
        case 6: return 127;
        case 8: return 165;
        case 10: return 203;
        default: return 0;
    }
}

// Picture x of the drawn key's left edge and its width (white keys: the full pitch).
constexpr int keyLeft (int keys, int key)
{
    const int octave = key / 12, semitone = key % 12;
    if (isBlack (semitone))
        return keysX (keys) + octave * 7 * whiteWidth + blackCentreInOctave (semitone) - blackDrawnWidth / 2;
    return keysX (keys) + (octave * 7 + whiteIndexInOctave (semitone)) * whiteWidth;
}
constexpr int keyCentre (int keys, int key)
{
    return keyLeft (keys, key) + (isBlack (key % 12) ? blackDrawnWidth : whiteWidth) / 2;
}

// The three touch pads (PITCH -, PITCH +, MOD) left of the keys, and the three buttons left of them.
constexpr int padWidth = 46, padHeight = 150, padY = 100, padPitch = 62;
constexpr int padX (int keys, int pad) { return keysX (keys) - 40 - padWidth - (2 - pad) * padPitch; }
constexpr int padLabelY = 72;
constexpr int buttonWidth = 58, buttonHeight = 24;
constexpr int buttonX (int keys) { return padX (keys, 0) - 96; }
constexpr int buttonY (int button) { return 128 + button * 44; }

// The expression-pedal area.
constexpr int pedalX (int keys) { return keys == 37 ? 1370 : 1010; }
constexpr int pedalAreaX (int keys) { return keys == 37 ? 1501 : 1141; }
constexpr int pedalY = 96, pedalSize = 100;

constexpr int pictureWidth (int keys, bool pedalArea)
{
    return keys == 37 ? (pedalArea ? 1610 : 1250) : (pedalArea ? 1230 : 888);
}

} // namespace dorva::sensitivityLayout
